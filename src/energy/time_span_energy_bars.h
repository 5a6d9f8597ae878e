// The energy store of the lucky wheel: the saved count ("EnergyBars") and the saved time of
// the last fill ("LastEnergyFillTime", in the locale's date-time text), refilled on the wall
// clock at start-up and every frame, shown as icons, a fill bar, labels and a count-down; it
// tells the wheel whether it may be spun.
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/device/clock.h"
#include "platform/object/reflection.h"
#include "platform/time/routine.h"
#include "platform/ui/image.h"

class Spinner;

class TimeSpanEnergyBars : public eng::Component, public SpinEnergy {
 public:
  static inline eng::Ref<SpinEnergy>& instance = game_context().energy;
  static TimeSpanEnergyBars* Instance() { return static_cast<TimeSpanEnergyBars*>(instance.get()); }

  // --- scene data ---
  eng::Ref<Spinner> aSpinner;
  eng::ObjectRef popUp;
  std::vector<eng::Ref<eng::Text>> energiesTxt;
  eng::Ref<eng::Image> energyBar;
  std::vector<eng::ObjectRef> EnergyBars;
  std::vector<eng::ObjectRef> EnergyGOs;  // 0: shown after a spend; 1: hidden at one left; 2: the count-down
  bool isMenuScreen = true;
  int totalEne = 9;
  int hoursBetweenFill = 1;

  void on_created() override;
  void on_first_frame() override;
  void on_frame() override;

  void ReduceLife() override;
  void UpdateEnergyBars();
  void Update_Text();
  void Show_Pop();
  eng::Routine Hide_PopUp(float wait);

  int energy_in_memory() const { return energy; }
  const eng::DateTime& last_fill() const { return lastEnergyFill; }

 private:
  int saved(int fallback) const;
  void save_count(int count);
  void save_fill_time(const eng::DateTime& t);
  void show(size_t slot, bool on);

  int maxEnergies = 1;
  int energy = 0;
  eng::DateTime lastEnergyFill;
  eng::TimeSpan timeSinceEnergyFill_update;
};

void register_energy(eng::Registry& r);

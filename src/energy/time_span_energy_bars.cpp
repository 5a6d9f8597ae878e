/*
 * Keeps the wheel's energies, which are spent by spins and come back with real time, even while
 * the game is closed. The count and the start of the running refill period live in the
 * preferences; the first frame loads them and credits a long absence, and each later frame counts
 * down and adds an energy when the period is over. The displays read the saved count, not the
 * energy field, so a change must be saved before UpdateEnergyBars() is called.
 */
#include "energy/time_span_energy_bars.h"

#include <cmath>

#include "core/keys.h"
#include "platform/scene/engine.h"
#include "spinner/spinner.h"

void TimeSpanEnergyBars::on_created() { instance = self_ref(this); }

int TimeSpanEnergyBars::saved(int fallback) const { return engine().prefs().get_int(keys::EnergyBars, fallback); }

void TimeSpanEnergyBars::save_count(int count) { engine().prefs().set_int(keys::EnergyBars, count); }

void TimeSpanEnergyBars::save_fill_time(const eng::DateTime& t) {
  engine().prefs().set_string(keys::LastEnergyFillTime, engine().time_text().format(t));
}

void TimeSpanEnergyBars::show(size_t slot, bool on) {
  if (slot < EnergyGOs.size() && EnergyGOs[slot]) EnergyGOs[slot]->set_active(on);
}

void TimeSpanEnergyBars::on_first_frame() {
  eng::Engine& e = engine();
  e.time().set_time_scale(1);
  const std::string text = e.prefs().get_string(keys::LastEnergyFillTime, "");
  // No stored time means a first start: a full store is written here, and the code below then
  // reads it back like any other.
  if (text.empty()) {
    e.log().info("LastEnergyFillTime: " + text);
    energy = maxEnergies;
    save_fill_time(e.wall_clock());
    save_count(energy);
    UpdateEnergyBars();
  }
  energy = saved(maxEnergies);
  const std::string stored = e.prefs().get_string(keys::LastEnergyFillTime, "");
  if (auto t = e.time_text().parse(stored, e.wall_clock())) {
    lastEnergyFill = *t;
  } else {
    // Written under another locale, or damaged: the count stays, the period starts now.
    e.log().warning("LastEnergyFillTime \"" + stored + "\" is not a date and time in the locale \"" +
                    e.time_text().name() + "\"; the refill period starts afresh now");
    lastEnergyFill = e.wall_clock();
    save_fill_time(lastEnergyFill);
  }
  // The time that really passed (across a change of daylight saving time too), not the
  // difference of the two local readings.
  const double hours = std::trunc(eng::elapsed(lastEnergyFill, e.wall_clock()).total_hours());
  // Only a long absence is credited here. With hoursBetweenFill 2 and totalEne 9, 18 whole hours
  // set the count to 9, cut to maxEnergies, while 17.9 hours truncate to 17 and leave it, apart
  // from that cap.
  if (hours >= totalEne) {
    if (hours >= 9.0 * hoursBetweenFill) energy = 9;
    if (energy > maxEnergies) energy = maxEnergies;
    save_count(energy);
  }
  UpdateEnergyBars();
}

void TimeSpanEnergyBars::on_frame() {
  const int count = saved(0);
  if (count < 0 || count >= maxEnergies) return;
  show(2, true);
  const eng::DateTime now = engine().wall_clock();
  timeSinceEnergyFill_update = eng::elapsed(lastEnergyFill, now);
  const eng::TimeSpan& d = timeSinceEnergyFill_update;
  // Counting down from 59 keeps each part in range: 0:54:50 into a 2-hour period the parts are 1,
  // 5 and 9, joined without leading zeros.
  if (EnergyGOs.size() > 2 && EnergyGOs[2]) {
    if (auto* label = EnergyGOs[2]->get_component_in_children<eng::Text>(true))
      label->set_text(std::to_string(hoursBetweenFill - 1 - d.hours()) + ":" + std::to_string(59 - d.minutes()) + ":" +
                      std::to_string(59 - d.seconds()));
  }
  if (d > eng::TimeSpan::from_hours(hoursBetweenFill)) {
    int raised = saved(maxEnergies) + 1;
    if (raised > maxEnergies) raised = maxEnergies;
    save_count(raised);
    energy = raised;
    // The new period starts now, not where the old one ended, so surplus time is dropped: 5 hours
    // into a 2-hour period this adds one energy.
    lastEnergyFill = now;
    save_fill_time(now);
    UpdateEnergyBars();
  }
}

void TimeSpanEnergyBars::ReduceLife() {
  // A full store has no period running, so its fill time may be long past. Without a fresh start
  // here the next frame would find the period over and give the spent energy straight back. A
  // spend below full leaves the running period alone.
  if (saved(0) >= maxEnergies) {
    lastEnergyFill = engine().wall_clock();
    save_fill_time(lastEnergyFill);
  }
  if (saved(0) <= 0) return;
  save_count(saved(maxEnergies) - 1);
  UpdateEnergyBars();
  show(0, true);
}

void TimeSpanEnergyBars::UpdateEnergyBars() {
  if (Spinner* s = aSpinner.get()) s->isClickAble(saved(0) > 0);
  if (saved(0) == 0)
    for (auto& o : EnergyBars)
      if (o) o->set_active(false);
  // Counts between 1 and full leave the EnergyBars objects as they are; there only the fill amount
  // and the texts follow the count.
  if (saved(0) == 1) {
    for (size_t i = 0; i < EnergyBars.size(); ++i)
      if (EnergyBars[i]) EnergyBars[i]->set_active(i == 0);
    show(1, false);
  }
  if (saved(0) >= maxEnergies) {
    for (auto& o : EnergyBars)
      if (o) o->set_active(true);
    show(2, false);
  }
  if (eng::Image* bar = energyBar.get())
    bar->set_fill_amount(static_cast<float>(static_cast<double>(saved(9)) / static_cast<double>(totalEne)));
  Update_Text();
}

void TimeSpanEnergyBars::Update_Text() {
  const int count = saved(9);
  for (auto& t : energiesTxt) {
    if (!t) continue;
    t->set_text(isMenuScreen ? std::to_string(count) + "/" + std::to_string(totalEne)
                             : "Energies left  " + std::to_string(count));
  }
}

void TimeSpanEnergyBars::Show_Pop() {
  if (popUp) popUp->set_active(true);
  start_routine(Hide_PopUp(0.5f));
}

eng::Routine TimeSpanEnergyBars::Hide_PopUp(float wait) {
  co_await eng::wait(wait);
  if (popUp) popUp->set_active(false);
}

void register_energy(eng::Registry& r) {
  using T = TimeSpanEnergyBars;
  r.add<T>("TimeSpanEnergyBars")
      .field("aSpinner", &T::aSpinner)
      .field("popUp", &T::popUp)
      .field("energiesTxt", &T::energiesTxt)
      .field("energyBar", &T::energyBar)
      .field("EnergyBars", &T::EnergyBars)
      .field("EnergyGOs", &T::EnergyGOs)
      .field("isMenuScreen", &T::isMenuScreen)
      .field("totalEne", &T::totalEne)
      .field("hoursBetweenFill", &T::hoursBetweenFill)
      .op("ReduceLife", &T::ReduceLife)
      .op("UpdateEnergyBars", &T::UpdateEnergyBars)
      .op("Update_Text", &T::Update_Text)
      .op("Show_Pop", &T::Show_Pop)
      .check([](T& t, const eng::TypeInfo::Report& report) {
        if (t.totalEne <= 0) report("totalEne", "must be above 0 (it divides the fill bar)");
        // With a period of 0, on_frame would add an energy on nearly every frame until the store
        // is full.
        if (t.hoursBetweenFill <= 0) report("hoursBetweenFill", "must be above 0");
        // show() skips missing slots silently, so a short list is noticed only through this
        // report.
        if (t.EnergyGOs.size() < 3)
          report("EnergyGOs", "needs 3 objects: shown after a spend, hidden at one left, the count-down");
      });
}

// The level's state controller: the count-down, the tutorial decision, level completion
// and game over. Owns the game-wide flag `gameStart` (a run is in progress).
#pragma once
#include <string>
#include <vector>

#include "core/game_context.h"
#include "platform/object/reflection.h"
#include "platform/time/routine.h"
#include "platform/ui/image.h"

class GameManager : public eng::Component {
 public:
  // Game-wide: these outlive every scene (they live in the game context).
  static inline bool& gameStart = game_context().gameStart;
  static inline int& prevScore = game_context().prevScore;
  static inline float& distanceMultiplayer = game_context().distanceMultiplayer;
  static inline eng::Ref<GameManager>& instance = game_context().controller;
  static GameManager* Instance() { return instance.get(); }

  // Scene data.
  eng::Ref<eng::Text> distance;
  eng::Ref<eng::Text> timer;
  eng::ObjectRef comeDownObject;
  std::vector<std::string> comeDownImages;
  eng::TemplateRef PS;
  int score = 0;
  float playerDistanceCovered = 0;
  float points = 0;
  float distanceCovered = 0;
  int PlayerNo = 0;
  float timeGamePlayed = 0;

  void on_created() override;
  void on_first_frame() override;

  void Play_Bg();
  void Start_ComeDown();
  void Level_Completed();
  void Game_Over();
  void Completed();
  void Game_Start();
  void Reset_Game();
  void ResetAfterASecond();
  void Update_Points(int points);
  void Play_Game();

  int countdown_step() const { return index; }

 private:
  eng::Routine Reset_After(double seconds);
  int index = 0;
};

void register_game_manager(eng::Registry& r);

// The game's context: every value that outlives a scene and every per-scene handle, in one
// commented place. The classes keep their own names for them (`GameManager::gameStart`,
// `UIManager::soundOn`, each singleton's static `instance` with its `Instance()` accessor):
// those are references to the fields below. reset_game_statics() (game/game_types.h) puts
// the whole context back to its program-start values for a new game in the same process.
//
// Singletons: each sets its `instance` when created (the last one created wins); a handle
// reads as null once its object is destroyed. Where a lower part of the game calls the
// singleton, the handle has the type of the interface it calls (core/game_calls.h).
#pragma once
#include "core/game_calls.h"
#include "platform/object/handle.h"

class GameManager;
class PlayerMover;
class AdsCallerManager;
class Spinner;
class ShopManager;
class ShopManager2;
class Zombie;

struct GameContext {
  // --- the level state (GameManager): lost when the program ends ---
  bool gameStart = false;            // a run is in progress
  int prevScore = 0;
  float distanceMultiplayer = 4.0f;

  // --- the switches (UIManager): set when the program starts, never saved ---
  bool ShowLevleSlectionMenu = false;  // the menu opens on the level selection
  bool soundOn = true;
  bool vibraion_On = true;

  // --- per-scene handles ---
  eng::Ref<GameManager> controller;     // the level's state controller
  eng::Ref<GameHub> hub;                // the screen hub (UIManager)
  eng::Ref<PlayerMover> mover;          // the runner's movement
  eng::Ref<FollowCamera> camera;        // the follow camera (CameraScript)
  eng::Ref<AdsCallerManager> ads;       // the ad manager (kept across scene loads)
  eng::Ref<Spinner> wheel;              // the lucky wheel
  eng::Ref<SpinEnergy> energy;          // the wheel's energy store (TimeSpanEnergyBars)
  eng::Ref<ShopManager> shop;           // the dance shop
  eng::Ref<ShopManager2> colourShop;    // the skin colour shop
  eng::Ref<Zombie> zombie;              // the last zombie made; nothing reads it
};

// The one context of the running game.
inline GameContext& game_context() {
  static GameContext context;
  return context;
}

// What the lower parts of the game ask of the higher ones, as interfaces the higher ones
// implement: the level's controller tells the hub and the camera that the level is over, the
// runner asks the hub for its sounds and lives, the shops and the prize ask it to refresh its
// labels, the ad manager pays through it, the wheel spends a spin of the energy store, and the
// runner's restart rewinds the hurdles and resets the zombies. Each call runs at once, in the
// caller's order, exactly as a direct call would; the handles to the implementers are in the
// game context (core/game_context.h) or found on the course's objects.
#pragma once

// The screen hub of the scene (UIManager).
class GameHub {
 public:
  // --- the level's controller ---
  virtual void Play_ComeDown(int ind) = 0;  // the count-down's step `ind`: its picture and sound
  virtual void Show_Tutorial_Screen() = 0;
  virtual void Level_Completed() = 0;
  virtual void Game_Over() = 0;
  // --- the runner ---
  virtual bool completed_once() const = 0;  // the level was completed in this scene
  virtual void Play_PlayerJump() = 0;
  virtual void Play_HurdleCollision() = 0;
  virtual void Play_ZombieAttack() = 0;
  virtual int ReduceLife() = 0;   // takes a life; the lives left
  virtual int& lives_left() = 0;  // the hub's `lives` (an extra life adds to it)
  // --- the shops and the wheel's prize: balances changed ---
  virtual void Update_ON() = 0;
  // --- the ad manager: a watched video's reward ---
  virtual void Reward() = 0;
  virtual void Reward_OnVideo(int cash, int crystals) = 0;
  virtual void Double_Cash() = 0;
  virtual void Double_Diamond() = 0;

 protected:
  ~GameHub() = default;
};

// The follow camera (CameraScript): the level is completed, glide to the finish view.
class FollowCamera {
 public:
  virtual void Completed_Level() = 0;

 protected:
  ~FollowCamera() = default;
};

// The wheel's energy store (TimeSpanEnergyBars): a spin spends one.
class SpinEnergy {
 public:
  virtual void ReduceLife() = 0;

 protected:
  ~SpinEnergy() = default;
};

// A hurdle of the course (Animation1): the runner's restart rewinds its motion.
class RestartRewinds {
 public:
  virtual void Resume_Kinesa() = 0;

 protected:
  ~RestartRewinds() = default;
};

// A zombie group of the course (ZombiePoint): the runner's restart on its segment resets it.
class RestartResets {
 public:
  virtual void Reset() = 0;

 protected:
  ~RestartResets() = default;
};

// Handles to game objects and components that read as null once the object is destroyed.
// Every object owns one shared "life" record; destroying the object clears it, so a handle
// kept anywhere (a field, a timer, a Bullet user pointer) can never reach freed memory.
#pragma once
#include <memory>

namespace eng {

class GameObject;

struct Life {
  GameObject* obj = nullptr;
};

// A handle to a game object.
class ObjectRef {
 public:
  ObjectRef() = default;
  ObjectRef(std::nullptr_t) {}
  explicit ObjectRef(std::shared_ptr<Life> life) : life_(std::move(life)) {}
  GameObject* get() const { return life_ ? life_->obj : nullptr; }
  GameObject* operator->() const { return get(); }
  GameObject& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const ObjectRef& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  const std::shared_ptr<Life>& life() const { return life_; }

 private:
  std::shared_ptr<Life> life_;
};

// A handle to a component of type T (components live and die with their object).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(std::shared_ptr<Life> life, T* ptr) : life_(std::move(life)), ptr_(ptr) {}
  template <class U>
  Ref(const Ref<U>& o) : life_(o.life()), ptr_(o.raw()) {}
  T* get() const { return life_ && life_->obj ? ptr_ : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Ref& o) const { return get() == o.get(); }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  const std::shared_ptr<Life>& life() const { return life_; }
  T* raw() const { return ptr_; }

 private:
  std::shared_ptr<Life> life_;
  T* ptr_ = nullptr;
};

}  // namespace eng

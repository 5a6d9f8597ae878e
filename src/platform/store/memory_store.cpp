// Preference store kept in a hash map; also the read side of the SQLite store.
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "preference_store.h"

namespace eng {
namespace {

class MemoryStore final : public PreferenceStore {
 public:
  int32_t get_int(std::string_view key, int32_t fallback) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<int32_t>(&it->second);
    return v ? *v : fallback;
  }

  std::string get_string(std::string_view key, const std::string& fallback) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const auto* v = std::get_if<std::string>(&it->second);
    return v ? *v : fallback;
  }

  void set_int(const std::string& key, int32_t value) override { put(key, PrefValue(value)); }

  void set_string(const std::string& key, const std::string& value) override {
    put(key, PrefValue(value));
  }

  std::optional<PrefValue> find(const std::string& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  bool erase(const std::string& key) override {
    if (values_.erase(key) == 0) return false;
    bump_revision();
    return true;
  }

  // In key order, whatever the map's.
  std::map<std::string, PrefValue> all() const override { return {values_.begin(), values_.end()}; }

 private:
  void put(const std::string& key, PrefValue value) {
    auto [it, inserted] = values_.try_emplace(key, std::move(value));
    if (!inserted) it->second = std::move(value);
    bump_revision();
    if (on_write) on_write(it->first, it->second);
  }

  // Looked up by any text (a key literal needs no string made of it: the game reads a few
  // flags every frame).
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, PrefValue, Hash, std::equal_to<>> values_;
};

}  // namespace

// A store that lives in memory only (tests).
std::unique_ptr<PreferenceStore> make_memory_store() { return std::make_unique<MemoryStore>(); }

}  // namespace eng

// Cost of the UI per frame on a hub of about 150 shown UI objects: a full layout, a hit test
// on a fresh layout (the first pointer event of a frame), one on the cached layout, finding
// an object by path, and a whole engine frame that carries a tap through the input step.
// Budget: layout plus hit testing under 50 µs per frame.
#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game_session.h"
#include "platform/scene/active_ui.h"
#include "platform/scene/engine.h"
#include "platform/store/preference_store.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_pointer.h"
#include "platform/ui/ui_world.h"

namespace {

namespace fs = std::filesystem;

std::string rt(const char* anchors, int w, int h, int x = 0, int y = 0) {
  return std::string(R"({"type":"RectTransform",)") + anchors + ",\"sizeDelta\":[" + std::to_string(w) + "," +
         std::to_string(h) + "],\"anchoredPosition\":[" + std::to_string(x) + "," + std::to_string(y) + "]}";
}

const char* kCentre = R"("anchorMin":[0.5,0.5],"anchorMax":[0.5,0.5])";
const char* kStretch = R"("anchorMin":[0,0],"anchorMax":[1,1])";
const char* kTop = R"("anchorMin":[0,1],"anchorMax":[1,1],"pivot":[0.5,1])";

// A button with an icon and a label, bound to the canvas's own Button.SetInteractable.
std::string button(const std::string& name, int x, int y) {
  return R"({"name":")" + name + R"(","components":[)" + rt(kCentre, 220, 90, x, y) +
         R"(,{"type":"Image"},{"type":"Button","onClick":[{"target":"Quit","type":"Button","op":"SetInteractable","arg":true}]}],
           "children":[{"name":"Icon","components":[)" + rt(R"("anchorMin":[0,0.5],"anchorMax":[0,0.5])", 60, 60, 40) +
         R"(,{"type":"Image"}]},{"name":"Label","components":[)" + rt(kStretch, -80, 0, 30) +
         R"(,{"type":"Text","text":"Go"}]}]})";
}

std::string hub_scene() {
  std::string top = R"({"name":"TopBar","components":[)" + rt(kTop, 0, 160) + R"(,{"type":"Image"}],"children":[)";
  for (int i = 0; i < 6; ++i) {
    if (i) top += ",";
    top += R"({"name":"Coin)" + std::to_string(i) + R"(","components":[)" +
           rt(R"("anchorMin":[0,0.5],"anchorMax":[0,0.5])", 60, 60, 60 + 170 * i) + R"(,{"type":"Image"}]},)";
    top += R"({"name":"Count)" + std::to_string(i) + R"(","components":[)" +
           rt(R"("anchorMin":[0,0.5],"anchorMax":[0,0.5])", 100, 60, 140 + 170 * i) + R"(,{"type":"Text"}]})";
  }
  top += "]}";
  std::string panels;
  for (int p = 0; p < 5; ++p) {
    panels += R"(,{"name":"Panel)" + std::to_string(p) + R"(","components":[)" +
              rt(kCentre, 1000, 320, 0, 600 - 300 * p) + R"(,{"type":"Image"}],"children":[{"name":"Title","components":[)" +
              rt(kTop, 0, 60) + R"(,{"type":"Text"}]})";
    for (int b = 0; b < 8; ++b) panels += "," + button("B" + std::to_string(b), -375 + 250 * (b % 4), 40 - 110 * (b / 4));
    panels += "]}";
  }
  return R"({"objects":[{"name":"Canvas","components":[{"type":"Canvas","matchWidthOrHeight":0.5}],"children":[
      {"name":"Back","components":[)" + rt(kStretch, 0, 0) + R"(,{"type":"Image"}]},)" + top + panels +
         R"(,{"name":"Quit","components":[)" + rt(kCentre, 200, 100, 0, -900) + R"(,{"type":"Image"},{"type":"Button"}]},
      {"name":"Pad","components":[)" + rt(R"("anchorMin":[0,0],"anchorMax":[1,0],"pivot":[0.5,0])", 0, 100) +
         R"(,{"type":"HoldArea"}]}]}]})";
}

class Hub {
 public:
  Hub() {
    std::string tmpl = (fs::temp_directory_path() / "hr_ui_bench.XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return;
    dir_ = tmpl;
    fs::create_directories(dir_ + "/scenes");
    std::ofstream(dir_ + "/scenes/00-hub.json") << hub_scene();
    app::CommonOptions o;
    o.assets_dir = dir_;
    o.seed = 1;
    o.offline = true;
    session_ = std::make_unique<app::GameSession>(o, eng::make_memory_store());
    auto errors = engine().load_scene(0);
    for (auto& e : errors) spdlog::error("{}", e.text());
    if (!errors.empty()) session_.reset();
    else engine().frame(0);
  }
  ~Hub() {
    session_.reset();
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  bool ok() const { return session_ != nullptr; }
  eng::Engine& engine() { return session_->engine(); }
  size_t shown_objects() {
    size_t n = 0;
    for (auto* c : eng::shown_canvases(engine())) n += c->layout().size();
    return n;
  }

 private:
  std::string dir_;
  std::unique_ptr<app::GameSession> session_;
};

Hub& hub() {
  static Hub h;
  return h;
}

void layout_all(eng::Engine& e) {
  for (auto* c : eng::shown_canvases(e)) benchmark::DoNotOptimize(c->layout().data());
}

// A new frame's first use: the whole layout redone.
void BM_Layout(benchmark::State& state) {
  Hub& h = hub();
  if (!h.ok()) return state.SkipWithError("hub scene not loaded");
  for (auto _ : state) {
    h.engine().scene()->ui().mark_changed();
    layout_all(h.engine());
  }
  state.counters["objects"] = static_cast<double>(h.shown_objects());
}
BENCHMARK(BM_Layout);

// The frame's worst case: a fresh layout, then a hit test (on a button's label, near the end).
void BM_LayoutAndHitTest(benchmark::State& state) {
  Hub& h = hub();
  if (!h.ok()) return state.SkipWithError("hub scene not loaded");
  auto p = eng::locate_ui(h.engine(), "Panel4/B7/Label");
  if (!p) return state.SkipWithError("no Panel4/B7/Label");
  for (auto _ : state) {
    h.engine().scene()->ui().mark_changed();
    benchmark::DoNotOptimize(eng::ui_hit_test(h.engine(), p->first, p->second).index);
  }
}
BENCHMARK(BM_LayoutAndHitTest);

// Further events of the same frame reuse the layout.
void BM_HitTestCached(benchmark::State& state) {
  Hub& h = hub();
  if (!h.ok()) return state.SkipWithError("hub scene not loaded");
  auto p = eng::locate_ui(h.engine(), "Panel4/B7/Label");
  if (!p) return state.SkipWithError("no Panel4/B7/Label");
  for (auto _ : state) benchmark::DoNotOptimize(eng::ui_hit_test(h.engine(), p->first, p->second).index);
}
BENCHMARK(BM_HitTestCached);

void BM_LocateByPath(benchmark::State& state) {
  Hub& h = hub();
  if (!h.ok()) return state.SkipWithError("hub scene not loaded");
  for (auto _ : state) benchmark::DoNotOptimize(eng::locate_ui(h.engine(), "Panel0/B0/Icon"));
}
BENCHMARK(BM_LocateByPath);

// A whole engine frame of the hub scene with a press and a release on a button.
void BM_FrameWithTap(benchmark::State& state) {
  Hub& h = hub();
  if (!h.ok()) return state.SkipWithError("hub scene not loaded");
  auto p = eng::locate_ui(h.engine(), "Panel2/B5");
  if (!p) return state.SkipWithError("no Panel2/B5");
  eng::Engine& e = h.engine();
  for (auto _ : state) {
    e.input().push_pointer({eng::PointerEvent::Down, p->first, p->second});
    e.input().push_pointer({eng::PointerEvent::Up, p->first, p->second});
    e.frame(1.0 / 60);
  }
}
BENCHMARK(BM_FrameWithTap);

}  // namespace

BENCHMARK_MAIN();

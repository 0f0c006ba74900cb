// What hosting a companion's picture costs in three ways, for the same two
// small WebGL canvases walking to and fro on a 1920x1080 screen:
//   none     the full-screen window alone, its page idle (the floor);
//   full     one full-screen transparent window whose page moves each canvas;
//   frames   the same window whose page holds one full-screen frame per
//            companion, each frame's page moving its own canvas (as the
//            stage does today);
//   small    the same window whose page holds one frame the size of each
//            picture, the page moving the frames and each frame's page
//            drawing in place;
//   views    the same full-screen window with an idle page, and one small
//            web view per companion over it, moved inside the window;
//   windows  the same idle full-screen window, and one small transparent
//            window per companion, moved on the screen.
// Usage: bramble_bench_patches <none|full|frames|small|views|windows> <three.module.js> [seconds]
// Prints each window's X id ("stage 0x..", "patch 0x..") once they are shown,
// then runs for the given time (default: until killed), printing "drawn N",
// the pictures drawn so far, every half second.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920, kH = 1080, kPatchW = 240, kPatchH = 260, kStepMs = 33;

// A lit knot about as heavy as a companion's model, turning every frame on a
// 30 per second timer and drawn on the web view's refresh, as the pages do.
std::string page(const std::string& three, int canvases, bool moves, int first = 0) {
  return R"(<!doctype html><html><head><style>html,body{margin:0;background:transparent;overflow:hidden}
canvas{position:fixed;left:0;top:0}</style></head><body><script type="module">
import * as THREE from 'file://)" + three + R"(';
const n = )" + std::to_string(canvases) + R"(, first = )" + std::to_string(first) + R"(, moves = )" + (moves ? "true" : "false") + R"(;
const items = [];
for (let i = 0; i < n; i++) {
  const r = new THREE.WebGLRenderer({ alpha: true, antialias: false, premultipliedAlpha: true, powerPreference: 'low-power', preserveDrawingBuffer: true });
  r.setSize()" + std::to_string(kPatchW) + ", " + std::to_string(kPatchH) + R"();
  r.setClearColor(0, 0);
  document.body.appendChild(r.domElement);
  const scene = new THREE.Scene();
  scene.add(new THREE.HemisphereLight(0xffffff, 0x283040, 2.1));
  const d = new THREE.DirectionalLight(0xffffff, 2); d.position.set(0.4, 1, 0.9); scene.add(d);
  const m = new THREE.Mesh(new THREE.TorusKnotGeometry(60, 18, 200, 32), new THREE.MeshStandardMaterial({ color: 0x3060c0 }));
  scene.add(m);
  const cam = new THREE.OrthographicCamera(-120, 120, 130, -130, -500, 500);
  items.push({ r, scene, m, cam, x: 300 + 700 * (first + i), dir: 1 });
}
let asked = false, drawn = 0;
// The pictures drawn, told to the bench through the title (a frame tells its parent).
setInterval(() => { if (parent !== window) parent.postMessage({ drawn }, '*'); else document.title = String(drawn); }, 500);
function frame() {
  for (const it of items) {
    it.m.rotation.y += 0.05; it.m.rotation.x += 0.02;
    if (moves) {
      it.x += 3 * it.dir;
      if (it.x > 1600 || it.x < 100) it.dir = -it.dir;
    }
  }
  if (!asked) {
    asked = true;
    requestAnimationFrame(() => {
      asked = false;
      for (const it of items) {
        if (moves) it.r.domElement.style.transform = `translate(${it.x}px, 800px)`;
        it.r.render(it.scene, it.cam);
        drawn++;
      }
    });
  }
  setTimeout(frame, 33);
}
frame();
</script></body></html>)";
}

// The stage page of the frames mode: one full-screen frame per companion.
std::string frames_page(const std::vector<std::string>& files, bool small) {
  std::string html = R"(<!doctype html><html><head><style>html,body{margin:0;background:transparent;overflow:hidden}
iframe{position:fixed;left:0;top:0;width:100%;height:100%;border:0;background:transparent;pointer-events:none})";
  if (small) html += "iframe{width:" + std::to_string(kPatchW) + "px;height:" + std::to_string(kPatchH) + "px}";
  html += "</style></head><body>";
  for (const auto& f : files) html += "<iframe src=\"file://" + f + "\"></iframe>";
  html += R"(<script>const drawn = new Map();
addEventListener('message', (e) => { drawn.set(e.source, e.data.drawn); document.title = String([...drawn.values()].reduce((a, b) => a + b, 0)); });</script>)";
  if (small)
    html += R"(<script>const fs = [...document.querySelectorAll('iframe')].map((f, i) => ({ f, x: 300 + 700 * i, dir: 1 }));
setInterval(() => { for (const p of fs) { p.x += 3 * p.dir; if (p.x > 1600 || p.x < 100) p.dir = -p.dir;
  p.f.style.transform = `translate(${p.x}px, 800px)`; } }, )" + std::to_string(kStepMs) + ");</script>";
  return html + "</body></html>";
}

std::vector<WebKitWebView*> views;

WebKitWebView* make_view(WebKitWebView* related) {
  auto* view = WEBKIT_WEB_VIEW(related ? webkit_web_view_new_with_related_view(related) : webkit_web_view_new());
  WebKitSettings* s = webkit_web_view_get_settings(view);
  g_object_set(s, "allow-file-access-from-file-urls", TRUE, "allow-universal-access-from-file-urls", TRUE, nullptr);
  WebKitFeatureList* all = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(all); ++i) {
    WebKitFeature* f = webkit_feature_list_get(all, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), "UseDamagingInformationForCompositing") == 0)
      webkit_settings_set_feature_enabled(s, f, TRUE);
  }
  webkit_feature_list_unref(all);
  GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(view, &clear);
  views.push_back(view);
  return view;
}

GtkWidget* transparent_window(int w, int h) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(win), FALSE);
  gtk_window_set_keep_above(GTK_WINDOW(win), TRUE);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(win), TRUE);
  gtk_window_set_accept_focus(GTK_WINDOW(win), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(win), w, h);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(gtk_widget_get_screen(win))) gtk_widget_set_visual(win, rgba);
  gtk_widget_set_app_paintable(win, TRUE);
  return win;
}

struct Patch {
  GtkWidget* widget;  // a view in the fixed container, or a window
  int x, dir;
};
std::vector<Patch> patches;

// "drawn N": the pictures all pages have drawn so far, every half second.
gboolean tell_drawn(gpointer) {
  long total = 0;
  for (auto* v : views) {
    const char* t = webkit_web_view_get_title(v);
    if (t) total += std::atol(t);
  }
  std::printf("drawn %ld\n", total);
  std::fflush(stdout);
  return G_SOURCE_CONTINUE;
}
GtkWidget* fixed = nullptr;
bool move_windows = false;

gboolean step(gpointer) {
  for (auto& p : patches) {
    p.x += 3 * p.dir;
    if (p.x > 1600 || p.x < 100) p.dir = -p.dir;
    if (move_windows) gtk_window_move(GTK_WINDOW(p.widget), p.x, 800);
    else gtk_fixed_move(GTK_FIXED(fixed), p.widget, p.x, 800);
  }
  return G_SOURCE_CONTINUE;
}

void print_xid(const char* what, GtkWidget* w) {
  std::printf("%s 0x%lx\n", what, static_cast<unsigned long>(GDK_WINDOW_XID(gtk_widget_get_window(w))));
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <none|full|frames|small|views|windows> <three.module.js> [seconds]\n", argv[0]);
    return 2;
  }
  gtk_init(&argc, &argv);
  const std::string mode = argv[1], three = argv[2];
  const std::string base = "file:///";
  GtkWidget* stage = transparent_window(kW, kH);
  gtk_window_move(GTK_WINDOW(stage), 0, 0);
  WebKitWebView* stage_view = make_view(nullptr);
  if (mode == "frames" || mode == "small") {
    char dir[] = "/tmp/bramble-patches-XXXXXX";
    if (!g_mkdtemp(dir)) return 1;
    std::vector<std::string> files;
    for (int i = 0; i < 2; ++i) {
      files.push_back(std::string(dir) + "/pet" + std::to_string(i) + ".html");
      g_file_set_contents(files.back().c_str(), page(three, 1, mode == "frames", i).c_str(), -1, nullptr);
    }
    webkit_web_view_load_html(stage_view, frames_page(files, mode == "small").c_str(), base.c_str());
  } else {
    webkit_web_view_load_html(stage_view, page(three, mode == "full" ? 2 : 0, true).c_str(), base.c_str());
  }
  if (mode == "views") {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), GTK_WIDGET(stage_view));
    fixed = gtk_fixed_new();
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay), fixed);
    gtk_overlay_set_overlay_pass_through(GTK_OVERLAY(overlay), fixed, TRUE);
    for (int i = 0; i < 2; ++i) {
      WebKitWebView* v = make_view(stage_view);
      gtk_widget_set_size_request(GTK_WIDGET(v), kPatchW, kPatchH);
      webkit_web_view_load_html(v, page(three, 1, false).c_str(), base.c_str());
      gtk_fixed_put(GTK_FIXED(fixed), GTK_WIDGET(v), 300 + 700 * i, 800);
      patches.push_back({GTK_WIDGET(v), 300 + 700 * i, 1});
    }
    gtk_container_add(GTK_CONTAINER(stage), overlay);
  } else {
    gtk_container_add(GTK_CONTAINER(stage), GTK_WIDGET(stage_view));
  }
  gtk_widget_show_all(stage);
  print_xid("stage", stage);
  if (mode == "windows") {
    move_windows = true;
    for (int i = 0; i < 2; ++i) {
      GtkWidget* w = transparent_window(kPatchW, kPatchH);
      WebKitWebView* v = make_view(stage_view);
      webkit_web_view_load_html(v, page(three, 1, false).c_str(), base.c_str());
      gtk_container_add(GTK_CONTAINER(w), GTK_WIDGET(v));
      gtk_window_move(GTK_WINDOW(w), 300 + 700 * i, 800);
      gtk_widget_show_all(w);
      print_xid("patch", w);
      patches.push_back({w, 300 + 700 * i, 1});
    }
  } else if (mode == "views") {
    for (auto& p : patches) gtk_widget_realize(p.widget);
  }
  if (mode == "views" || mode == "windows") g_timeout_add(kStepMs, step, nullptr);
  g_timeout_add(500, tell_drawn, nullptr);
  if (argc > 3) g_timeout_add_seconds(std::atoi(argv[3]), [](gpointer) { gtk_main_quit(); return G_SOURCE_REMOVE; }, nullptr);
  gtk_main();
  return 0;
}

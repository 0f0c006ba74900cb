// The tray on GTK: an Ayatana AppIndicator with a GtkMenu. Without a
// StatusNotifier host the indicator falls back to an XEmbed status icon, so
// plain X11 trays show it too. The indicator takes its image from a file, so
// the program's icon is written as a PNG into a private folder.
//
// Has: items, separators, submenus, retitling, the icon with its title as the
// tooltip text (indicators have no tooltip of their own; the fallback icon,
// made here, is given one).

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <filesystem>
#include <map>
#include <string>

#include "shell/tray.h"

namespace bramble::shell {
namespace {

// The library's own fallback status icon carries the title but no tooltip,
// and it is renamed (its window class) once it is on screen: GTK then
// rebuilds the icon's window while the first one's resize is still counted,
// which prints a Gdk-CRITICAL on every start. Hiding it until it is named
// rebuilds it the same way, so ours keeps the program's own window class and
// is made with its image, then given its title and tooltip, which leave the
// window alone. The library's unfallback still hides and drops it when an
// indicator host comes.
struct FallbackLook {
  std::string tooltip;
  std::string image_file;  // empty: the theme's missing-image icon
};
FallbackLook fallback_look;

void pop_up_menu(GtkStatusIcon* icon, guint button, guint32 time, gpointer indicator) {
  GtkMenu* menu = app_indicator_get_menu(APP_INDICATOR(indicator));
  if (menu == nullptr) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_menu_popup(menu, nullptr, nullptr, gtk_status_icon_position_menu, icon, button, time);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

GtkStatusIcon* own_fallback(AppIndicator* indicator) {
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  GtkStatusIcon* icon = fallback_look.image_file.empty()
                            ? gtk_status_icon_new_from_icon_name("image-missing")
                            : gtk_status_icon_new_from_file(fallback_look.image_file.c_str());
  const char* title = app_indicator_get_title(indicator);
  if (title != nullptr) gtk_status_icon_set_title(icon, title);
  if (!fallback_look.tooltip.empty()) gtk_status_icon_set_tooltip_text(icon, fallback_look.tooltip.c_str());
  g_signal_connect(icon, "activate", G_CALLBACK(+[](GtkStatusIcon* i, gpointer ind) {
                     pop_up_menu(i, 1, gtk_get_current_event_time(), ind);
                   }),
                   indicator);
  g_signal_connect(icon, "popup-menu", G_CALLBACK(&pop_up_menu), indicator);
  G_GNUC_END_IGNORE_DEPRECATIONS
  return icon;
}

void use_own_fallback(FallbackLook look) {
  fallback_look = std::move(look);
  auto* klass = static_cast<AppIndicatorClass*>(g_type_class_ref(APP_INDICATOR_TYPE));  // kept for good
  klass->fallback = &own_fallback;
}

class GtkTray final : public Tray {
 public:
  explicit GtkTray(Shell& shell) : shell_(shell) {}

  ~GtkTray() override {
    for (auto& [h, w] : widgets_) g_object_unref(w);
  }

  Result<MenuHandle> create_menu_item(std::string id, std::string text, bool enabled) override {
    GtkWidget* item = gtk_menu_item_new_with_label(text.c_str());
    gtk_widget_set_sensitive(item, enabled);
    auto* heap_id = new std::string(std::move(id));
    g_object_set_data_full(G_OBJECT(item), "bramble-id", heap_id, [](gpointer p) { delete static_cast<std::string*>(p); });
    g_signal_connect(item, "activate", G_CALLBACK(&GtkTray::on_activate), this);
    return keep(item);
  }

  Result<MenuHandle> create_menu_separator() override { return keep(gtk_separator_menu_item_new()); }

  Result<MenuHandle> create_submenu(std::string title, const std::vector<MenuHandle>& items) override {
    GtkWidget* menu = gtk_menu_new();
    for (auto h : items) {
      auto it = widgets_.find(h);
      if (it == widgets_.end()) return fail("no such menu item");
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), it->second);
    }
    GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
    return keep(item);
  }

  Result<MenuHandle> create_menu(const std::vector<MenuHandle>& items) override {
    GtkWidget* menu = gtk_menu_new();
    for (auto h : items) {
      auto it = widgets_.find(h);
      if (it == widgets_.end()) return fail("no such menu item");
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), it->second);
    }
    return keep(menu);
  }

  Status set_menu_item_text(MenuHandle item, std::string text) override {
    Status st = fail("no such menu item");
    shell_.call_on_main_thread(
        [&] {
          auto it = widgets_.find(item);
          if (it == widgets_.end() || !GTK_IS_MENU_ITEM(it->second)) return;
          gtk_menu_item_set_label(GTK_MENU_ITEM(it->second), text.c_str());
          st = ok_status();
        },
        std::chrono::hours(1));
    return st;
  }

  Status create_tray_icon(std::string id, const std::optional<RgbaImage>& icon, std::string tooltip, MenuHandle menu,
                          std::function<void(std::string_view)> on_menu_event) override {
    auto it = widgets_.find(menu);
    if (it == widgets_.end() || !GTK_IS_MENU(it->second)) return fail("no such menu");
    handler_ = std::move(on_menu_event);

    std::string icon_name = "image-missing";
    std::string theme_path;
    std::string image_file;
    if (icon && icon->width > 0) {
      auto dir = private_icon_dir();
      if (!dir) return fail("no folder for the tray icon");
      GBytes* bytes = g_bytes_new(icon->pixels.data(), icon->pixels.size());
      GdkPixbuf* pix = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon->width, icon->height,
                                                 icon->width * 4);
      g_bytes_unref(bytes);
      const std::string file = (*dir / "bramble-tray.png").string();
      GError* err = nullptr;
      const gboolean saved = gdk_pixbuf_save(pix, file.c_str(), "png", &err, nullptr);
      g_object_unref(pix);
      if (!saved) {
        std::string why = err != nullptr ? err->message : "cannot write the tray icon";
        g_clear_error(&err);
        return fail(why);
      }
      icon_name = "bramble-tray";
      theme_path = dir->string();
      image_file = file;
    }
    // The indicator looks for its theme folder in the default icon theme's
    // search path and, when it is not there, reads past the end of that
    // array; with the folder already in it the look-up stops at it.
    if (!theme_path.empty()) add_icon_search_path(theme_path);
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    use_own_fallback({tooltip, image_file});
    indicator_ = app_indicator_new(id.c_str(), icon_name.c_str(), APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    if (!theme_path.empty()) app_indicator_set_icon_theme_path(indicator_, theme_path.c_str());
    app_indicator_set_icon_full(indicator_, icon_name.c_str(), tooltip.c_str());
    app_indicator_set_title(indicator_, tooltip.c_str());
    gtk_widget_show_all(it->second);
    app_indicator_set_menu(indicator_, GTK_MENU(it->second));
    app_indicator_set_status(indicator_, APP_INDICATOR_STATUS_ACTIVE);
    G_GNUC_END_IGNORE_DEPRECATIONS
    return ok_status();
  }

 private:
  MenuHandle keep(GtkWidget* w) {
    g_object_ref_sink(w);
    const MenuHandle h = next_++;
    widgets_.emplace(h, w);
    return h;
  }

  static void add_icon_search_path(const std::string& dir) {
    GtkIconTheme* theme = gtk_icon_theme_get_default();
    gchar** paths = nullptr;
    gint n = 0;
    gtk_icon_theme_get_search_path(theme, &paths, &n);
    bool present = false;
    for (gint i = 0; i < n && !present; ++i) present = g_strcmp0(paths[i], dir.c_str()) == 0;
    g_strfreev(paths);
    if (!present) gtk_icon_theme_append_search_path(theme, dir.c_str());
  }

  // Under the runtime folder when there is one (private to the user), else
  // the cache folder; made 0700 either way.
  static std::optional<std::filesystem::path> private_icon_dir() {
    const char* runtime = g_get_user_runtime_dir();
    std::filesystem::path dir = std::filesystem::path(runtime != nullptr ? runtime : g_get_user_cache_dir()) /
                                "com.bramble.app" / "tray";
    if (g_mkdir_with_parents(dir.c_str(), 0700) != 0) return std::nullopt;
    return dir;
  }

  static void on_activate(GtkMenuItem* item, gpointer self) {
    auto* tray = static_cast<GtkTray*>(self);
    const auto* id = static_cast<const std::string*>(g_object_get_data(G_OBJECT(item), "bramble-id"));
    if (id != nullptr && tray->handler_) tray->handler_(*id);
  }

  Shell& shell_;
  std::map<MenuHandle, GtkWidget*> widgets_;
  MenuHandle next_ = 1;
  std::function<void(std::string_view)> handler_;
  AppIndicator* indicator_ = nullptr;
};

}  // namespace

std::unique_ptr<Tray> make_gtk_tray(Shell& shell) { return std::make_unique<GtkTray>(shell); }

}  // namespace bramble::shell

// The notification-area icon and its menus. Menu objects are handles made
// one at a time and then put together; a chosen item reaches the handler
// with its id on the UI thread. Two backends: gtk (Ayatana AppIndicator,
// falling back to an XEmbed status icon) and fake (a recorded menu tree).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/result.h"
#include "shell/shell.h"

namespace bramble::shell {

using MenuHandle = std::int64_t;

class Tray {
 public:
  virtual ~Tray() = default;
  virtual Result<MenuHandle> create_menu_item(std::string id, std::string text, bool enabled) = 0;
  virtual Result<MenuHandle> create_menu_separator() = 0;
  virtual Result<MenuHandle> create_submenu(std::string title, const std::vector<MenuHandle>& items) = 0;
  virtual Result<MenuHandle> create_menu(const std::vector<MenuHandle>& items) = 0;
  virtual Status set_menu_item_text(MenuHandle item, std::string text) = 0;
  // One icon per id; the menu opens on a click.
  virtual Status create_tray_icon(std::string id, const std::optional<RgbaImage>& icon, std::string tooltip,
                                  MenuHandle menu, std::function<void(std::string_view item_id)> on_menu_event) = 0;
};

// The gtk tray needs the gtk shell's display; `shell` is asked to run work on
// the UI thread.
std::unique_ptr<Tray> make_gtk_tray(Shell& shell);

// A menu tree in memory; tests choose items through the real handler.
class FakeTray final : public Tray {
 public:
  struct Node {
    enum Kind { Item, Separator, Submenu, Menu } kind = Item;
    std::string id;
    std::string text;
    bool enabled = true;
    std::vector<MenuHandle> children;
  };

  Result<MenuHandle> create_menu_item(std::string id, std::string text, bool enabled) override;
  Result<MenuHandle> create_menu_separator() override;
  Result<MenuHandle> create_submenu(std::string title, const std::vector<MenuHandle>& items) override;
  Result<MenuHandle> create_menu(const std::vector<MenuHandle>& items) override;
  Status set_menu_item_text(MenuHandle item, std::string text) override;
  Status create_tray_icon(std::string id, const std::optional<RgbaImage>& icon, std::string tooltip, MenuHandle menu,
                          std::function<void(std::string_view)> on_menu_event) override;

  // Chooses the item with this id, as a user would.
  void choose(std::string_view item_id);
  // The icon's menu as text: one line per entry, submenus indented, "---"
  // for separators, items as "id: text".
  std::string outline() const;
  const std::string& icon_id() const { return icon_id_; }
  const std::string& tooltip() const { return tooltip_; }
  bool has_icon_image() const { return has_image_; }
  // The next create_* call fails (for set-up failure tests).
  void fail_next(std::string error) { fail_next_ = std::move(error); }

 private:
  std::optional<Error> failing();
  std::vector<Node> nodes_;
  MenuHandle menu_ = -1;
  std::string icon_id_, tooltip_;
  bool has_image_ = false;
  std::function<void(std::string_view)> handler_;
  std::string fail_next_;
};

}  // namespace bramble::shell

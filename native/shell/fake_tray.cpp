/*
 * Keeps a tray menu in memory as a flat list of nodes, where a handle is the node's index. Nodes
 * are only appended here, so a handle keeps its meaning. Items come first, because a submenu or
 * menu is built from their handles. create_tray_icon then sets the root and the handler, choose
 * calls that handler, and outline prints the tree below the root.
 */
#include "shell/tray.h"

namespace bramble::shell {

std::optional<Error> FakeTray::failing() {
  if (fail_next_.empty()) return std::nullopt;
  Error e{std::move(fail_next_)};
  // A moved-from string has an unspecified value, so only this clear makes sure that one message
  // fails one call and not the next.
  fail_next_.clear();
  return e;
}

Result<MenuHandle> FakeTray::create_menu_item(std::string id, std::string text, bool enabled) {
  // Checked before the append, so a failed creation uses up no handle.
  if (auto e = failing()) return *e;
  nodes_.push_back({Node::Item, std::move(id), std::move(text), enabled, {}});
  return static_cast<MenuHandle>(nodes_.size() - 1);
}

Result<MenuHandle> FakeTray::create_menu_separator() {
  if (auto e = failing()) return *e;
  nodes_.push_back({Node::Separator, {}, {}, true, {}});
  return static_cast<MenuHandle>(nodes_.size() - 1);
}

Result<MenuHandle> FakeTray::create_submenu(std::string title, const std::vector<MenuHandle>& items) {
  if (auto e = failing()) return *e;
  nodes_.push_back({Node::Submenu, {}, std::move(title), true, items});
  return static_cast<MenuHandle>(nodes_.size() - 1);
}

Result<MenuHandle> FakeTray::create_menu(const std::vector<MenuHandle>& items) {
  if (auto e = failing()) return *e;
  nodes_.push_back({Node::Menu, {}, {}, true, items});
  return static_cast<MenuHandle>(nodes_.size() - 1);
}

Status FakeTray::set_menu_item_text(MenuHandle item, std::string text) {
  if (auto e = failing()) return *e;
  if (item < 0 || item >= static_cast<MenuHandle>(nodes_.size())) return fail("no such menu item");
  nodes_[item].text = std::move(text);
  return ok_status();
}

Status FakeTray::create_tray_icon(std::string id, const std::optional<RgbaImage>& icon, std::string tooltip,
                                  MenuHandle menu, std::function<void(std::string_view)> on_menu_event) {
  // A failure here leaves the earlier icon, menu and handler in place.
  if (auto e = failing()) return *e;
  icon_id_ = std::move(id);
  tooltip_ = std::move(tooltip);
  has_image_ = icon.has_value();
  menu_ = menu;
  handler_ = std::move(on_menu_event);
  return ok_status();
}

void FakeTray::choose(std::string_view item_id) {
  if (handler_) handler_(item_id);
}

std::string FakeTray::outline() const {
  std::string out;
  // A std::function, because the lambda has to call itself by name.
  std::function<void(MenuHandle, int)> walk = [&](MenuHandle h, int depth) {
    const Node& n = nodes_[h];
    const std::string pad(depth * 2, ' ');
    switch (n.kind) {
      case Node::Item:
        out += pad + n.id + ": " + n.text + "\n";
        break;
      case Node::Separator:
        out += pad + "---\n";
        break;
      case Node::Submenu:
        out += pad + n.text + " >\n";
        for (auto c : n.children) walk(c, depth + 1);
        break;
      case Node::Menu:
        // A menu prints no line and adds no depth: its items start at column 0, those of a submenu
        // in it at column 2.
        for (auto c : n.children) walk(c, depth);
        break;
    }
  };
  if (menu_ >= 0) walk(menu_, 0);
  return out;
}

}  // namespace bramble::shell

// Services the shell registers so that their permitted commands are answered
// "Command ... not found" rather than "plugin ... not found": this program
// shows no menus, handles no images and asks nothing of its web views.

#include <memory>

#include "shell/services/services.h"

namespace shell::services {
namespace {

class UnofferedService final : public Service {
 public:
  explicit UnofferedService(std::string_view name) : name_(name) {}
  std::string_view name() const override { return name_; }
  bool invoke(ServiceHost&, Invocation, RequestSettler) override { return false; }

 private:
  std::string_view name_;
};

}  // namespace

std::unique_ptr<Service> make_webview_service() { return std::make_unique<UnofferedService>("webview"); }
std::unique_ptr<Service> make_image_service() { return std::make_unique<UnofferedService>("image"); }
std::unique_ptr<Service> make_menu_service() { return std::make_unique<UnofferedService>("menu"); }

}  // namespace shell::services

// Vandrel's entry: hand the start-up its real steps.
#include "assets/embedded_assets.h"
#include "context/application_context.h"
#include "entry/startup.h"

int main() {
  vandrel::start({
      .build_context = vandrel::build_application_context,
      .asset_descriptor = vandrel::embedded_asset_descriptor,
  });
}

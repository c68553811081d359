// The plug-in's identity, registered when the library loads, and its factory.
#include <memory>

#include "effects/ripple/qira_ripple.h"
#include "kit/registration.h"
#include "zul_version.h"

namespace {

std::unique_ptr<kit::Plugin> MakeRipple() { return std::make_unique<zul::QIRA_Ripple>(); }

kit::PluginDescriptor Descriptor() {
  kit::PluginDescriptor d;
  d.id = "ZK3R";
  d.name = "Zul Ripple";
  d.apiMajor = 2;
  d.apiMinor = 1;
  d.versionMajor = ZUL_VERSION_MAJOR;
  d.versionMinor = ZUL_VERSION_MINOR;
  d.type = ff::kTypeEffect;
  d.description = "";
  d.about = "";
  // Only the function's address is stored; no instance is made here.
  d.factory = &MakeRipple;
  return d;
}

// Descriptor runs during static initialisation, whose order across source files is unspecified, so
// it must not rely on globals that another file initialises dynamically.
const kit::PluginRegistrar registrar(Descriptor());

}  // namespace

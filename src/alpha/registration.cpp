// Zul Alpha's identity, registered when the library loads, and its factory.
#include "kit/registration.h"

#include <memory>

#include "alpha/alpha_effect.h"
#include "zul_version.h"

namespace {

std::unique_ptr<kit::Plugin> MakeAlpha() {
  return std::make_unique<zul::alpha::AlphaEffect>();
}

// Returned by value, so the registrar below receives a finished descriptor.
kit::PluginDescriptor Descriptor() {
  kit::PluginDescriptor d;
  d.id = "ZK3A";
  d.name = "Zul Alpha";
  d.apiMajor = 2;
  d.apiMinor = 1;
  d.versionMajor = ZUL_VERSION_MAJOR;
  d.versionMinor = ZUL_VERSION_MINOR;
  d.type = ff::kTypeEffect;
  d.description = "";
  d.about = "";
  // Stores only the function's address; no effect is constructed here.
  d.factory = &MakeAlpha;
  return d;
}

// Its constructor runs during static initialisation, so Descriptor() must not rely on dynamically
// initialised globals elsewhere.
const kit::PluginRegistrar registrar(Descriptor());

}  // namespace

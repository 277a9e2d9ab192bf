// Picture routes of the practice marketplace.
#include <httplib.h>

#include "sandbox/marketplace.h"
#include "sandbox/routes.h"

namespace kestrune::sandbox {

void RegisterPictureRoutes(Marketplace& market) { (void)market; }

}  // namespace kestrune::sandbox

// Placeholder until this place is built.
#include "game/model_cottage.h"

namespace welk {

void ModelCottage(Game&) {}

}  // namespace welk

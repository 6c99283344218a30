// A store file that reaches up into the game: the check must refuse it.
#include "game/game.h"

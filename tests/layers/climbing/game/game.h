// A game file that includes only what lies below it.
#include "store/records.h"
#include "kit/env.h"
#include <string>

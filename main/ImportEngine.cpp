#include "ImportEngine.h"

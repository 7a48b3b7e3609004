#include "screens/bootstrap.h"

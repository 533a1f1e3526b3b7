// The container library: every container family and the text objects.
#pragma once

#include "foundation/cont_core.h"
#include "foundation/cont_text.h"

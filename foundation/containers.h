// The container library: every container family and the text objects.
#pragma once

#include "foundation/cont_array_extras.h"
#include "foundation/cont_arrays.h"
#include "foundation/cont_core.h"
#include "foundation/cont_lists.h"
#include "foundation/cont_stacks.h"
#include "foundation/cont_store_internal.h"
#include "foundation/cont_text.h"
#include "foundation/cont_text_arrays.h"
#include "foundation/cont_trees.h"

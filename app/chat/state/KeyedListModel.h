#pragma once

// The keyed list model is shared with the other feature folders.
#include "core/KeyedListModel.h"

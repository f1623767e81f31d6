#pragma once
#include "results/rows.h"

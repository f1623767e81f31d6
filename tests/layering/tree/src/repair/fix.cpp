#include "results/rows.h"
#include "scan/session.h"

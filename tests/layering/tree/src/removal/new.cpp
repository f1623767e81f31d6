#include "platform/files.h"
#include "scan/session.h"

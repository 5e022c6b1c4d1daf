#include "HandOver.h"

// TODO(lead): hand over through the running Tolvane's session-bus interface.
bool HandOverToRunning(const CommandLineRequest&, int*)
{
    return false;
}

// The intro with no display: the null front end, which the tests and the recordings run on.
// The retrace clock is virtual and each wait returns at once at the next retrace's time, so
// frames come as fast as the machine composes them.
#pragma once

void startHeadless();

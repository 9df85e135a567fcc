#pragma once

// The intro from start to end: start-up, the frame loop until Escape, and shutdown. Ends the
// process through terminateProgram and does not return.
[[noreturn]] void runIntro();

#pragma once

namespace ui {

// Makes every thread the process starts from now on cost little memory: a small stack, and no
// memory pool of its own. Called once, before any thread runs.
void KeepThreadsSmall();

} // namespace ui

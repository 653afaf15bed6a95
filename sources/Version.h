#pragma once

// The program's version as shown in the title bar, the log banner and the
// About box.
inline constexpr char QuenloVersionText[] = "v0.0.3.3";

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the program asks of the operating system, by topic; each header says
// what its part holds.
#include "Child.h"
#include "Errors.h"
#include "Files.h"
#include "Paths.h"

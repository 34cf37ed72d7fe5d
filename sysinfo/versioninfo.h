#pragma once
// Placeholder until the system-information unit lands.
namespace tn {}

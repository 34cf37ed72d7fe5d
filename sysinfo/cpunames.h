#pragma once
// The vendor table and the processor name tables: marketing names and
// design code names from a processor's identification numbers.
#include <string>

namespace tn {

struct TVendorRow {
  const char *ID;        // CPUID vendor string
  const char *Name;      // long name
  const char *ShortName; // as the about box shows it
};

constexpr int kVendorCount = 10;
// Rows 1..10; row 0 is empty (vendor not in the table).
extern const TVendorRow kVendorTable[kVendorCount + 1];

// The three columns by 1-based index; empty text outside 1..10.
const char *VendorIDs(int index);
const char *VendorNames(int index);
const char *VendorShortNames(int index);

// Friendly and code name of a processor; both empty when no rule applies.
void GetCPUName(int VendorIndex, int Family, int ExtendedFamily, int Model, int Stepping, int Brand,
                int L2, int L3, int Frequency, std::string &FriendlyName, std::string &CodeName);

} // namespace tn

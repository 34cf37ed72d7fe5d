/*
 * Turns a vendor number and a processor's identification numbers into display names by table
 * lookup. GetCPUName takes both names from the first row of kRules whose vendor, family and model
 * fit and whose selected extra value lies in range. Two smaller tables then refine that outcome:
 * one replaces the code name, the other appends a model number to the friendly name. The vendor
 * numbers in the rules are row numbers of kVendorTable. All tables are constant and nothing is
 * kept between calls.
 */
#include "sysinfo/cpunames.h"

#include <climits>
#include <cstdint>

namespace tn {

// The row position is the vendor number, and kRules and GetCPUName spell these numbers out. A new
// vendor therefore goes at the end, together with a larger kVendorCount; inserting or sorting rows
// would tie rules to the wrong vendor.
const TVendorRow kVendorTable[kVendorCount + 1] = {
    {"", "", ""},
    {"GenuineIntel", "Intel Corporation", "Intel"},
    {"AuthenticAMD", "Advanced Micro Devices", "AMD"},
    {"CyrixInstead", "Cyrix Corporation", "Cyrix"},
    {"CentaurHauls", "IDT/Centaur/VIA", "IDT"},
    {"NexGenDriven", "NexGen Inc.", "NexGen"},
    {"UMC UMC UMC", "United Microelectronics Corp", "UMC"},
    {"RiseRiseRise", "Rise Technology", "Rise"},
    {"GenuineTMx86", "Transmeta", "Transmeta"},
    {"SiS SiS SiS", "SiS", "SiS"},
    {"Geode by NSC", "National Semiconductor", "NSC"},
};

namespace {

// Sends an index outside 1..kVendorCount to the empty row, so 0, -1 and 11 give empty text and
// nothing is read past the table.
const TVendorRow &vendorRow(int index) {
  return kVendorTable[index >= 1 && index <= kVendorCount ? index : 0];
}

// What a rule looks at besides vendor, family and model.
enum class Sel : std::uint8_t { Any, L2, Brand, Frequency, Stepping, ExtFamily };

constexpr int kAny = -1;
constexpr int kMax = INT_MAX;
// Open lower end of a range. The pair kMin..224 and 225..kMax covers the whole int range, so it
// leaves no gap and takes negative values too.
constexpr int kMin = INT_MIN;

// One row of the name table. Order matters where rows overlap: for vendor 1, family 6, model 7,
// the L2 row for 513 and up stands before the Any row, so L2 = 1024 gives Pentium III Xeon and L2
// = 512 falls through to Pentium III. Swapped, the Xeon row would never be reached. Likewise the
// ExtFamily row of family 15 must precede the Brand rows.
struct Rule {
  int vendor;
  int family; // kAny: every family
  int modelLo, modelHi;
  // Picks the argument that lo..hi is tested against. Rows may leave gaps: for vendor 1, family 6,
  // model 8 only brands 1, 2 and 3 have rows, so brand 0 matches nothing and both names stay
  // empty.
  Sel sel;
  int lo, hi; // the selected value lies in lo..hi
  const char *friendly;
  // May be an empty literal, as for Itanium, so an empty code name alone does not mean that no row
  // matched. It must not be null, as it is assigned to a std::string.
  const char *code;
};

// First matching row wins.
const Rule kRules[] = {
    // Intel
    {1, 4, 0, 1, Sel::Any, 0, 0, "i80486DX", "P4"},
    {1, 4, 2, 2, Sel::Any, 0, 0, "i80486SX", "P23"},
    {1, 4, 3, 3, Sel::Any, 0, 0, "i80486DX2", "P24"},
    {1, 4, 4, 4, Sel::Any, 0, 0, "i80486SL", "P23"},
    {1, 4, 5, 5, Sel::Any, 0, 0, "i80486SX2", "P23"},
    {1, 4, 7, 7, Sel::Any, 0, 0, "i80486DX2WB", "P24"},
    {1, 4, 8, 8, Sel::Any, 0, 0, "i80486DX4", "P24C"},
    {1, 4, 9, 9, Sel::Any, 0, 0, "i80486DX4WB", "P24C"},
    {1, 5, 0, 0, Sel::Any, 0, 0, "Pentium", "P5 A-Step (0,80µm)"},
    {1, 5, 1, 1, Sel::Any, 0, 0, "Pentium", "P5 (0,80µm)"},
    {1, 5, 2, 2, Sel::Any, 0, 0, "Pentium", "P54C (0,50µm)"},
    {1, 5, 3, 3, Sel::Any, 0, 0, "Pentium", "P24T"},
    {1, 5, 4, 4, Sel::Any, 0, 0, "Pentium MMX", "P55C (0,28µm)"},
    {1, 5, 7, 7, Sel::Any, 0, 0, "Pentium", "P54C (0,35µm)"},
    {1, 5, 8, 8, Sel::Any, 0, 0, "Pentium MMX", "P55C (0,25µm)"},
    {1, 5, 5, 6, Sel::Any, 0, 0, "Pentium", "P5"},
    {1, 5, 9, 15, Sel::Any, 0, 0, "Pentium", "P5"},
    {1, 6, 0, 0, Sel::Any, 0, 0, "Pentium Pro", "P6 A-step (0.50 µm)"},
    {1, 6, 1, 1, Sel::Any, 0, 0, "Pentium Pro", "P6 (0.35 µm)"},
    {1, 6, 3, 3, Sel::Any, 0, 0, "Pentium II", "Klamath (0.35 µm)"},
    {1, 6, 5, 6, Sel::L2, 0, 0, "Celeron", "Covington (0,25µm)"},
    {1, 6, 5, 6, Sel::L2, 128, 128, "Celeron A", "Mendocino (0,25µm)"},
    {1, 6, 5, 6, Sel::L2, 256, 256, "Pentium II PE", "Dixon (0,25µm)"},
    {1, 6, 5, 6, Sel::L2, 512, 512, "Pentium II", "Deschutes (0,25µm)"},
    {1, 6, 5, 6, Sel::L2, 513, kMax, "Pentium II Xeon", "Deschutes (0,25µm)"},
    {1, 6, 7, 7, Sel::L2, 513, kMax, "Pentium III Xeon", "Tanner (0.25 µm)"},
    {1, 6, 7, 7, Sel::Any, 0, 0, "Pentium III", "Katmai (0.25 µm)"},
    {1, 6, 8, 8, Sel::Brand, 1, 1, "Celeron", "Coppermine (0.18 µm)"},
    {1, 6, 8, 8, Sel::Brand, 2, 2, "Pentium III", "Coppermine (0.18 µm)"},
    {1, 6, 8, 8, Sel::Brand, 3, 3, "Pentium III Xeon", "Cascades (0.18 µm)"},
    {1, 6, 10, 10, Sel::Brand, 1, 1, "Celeron", "Coppermine (0.18 µm)"},
    {1, 6, 10, 10, Sel::Brand, 2, 2, "Pentium III", "Coppermine (0.18 µm)"},
    {1, 6, 10, 10, Sel::Brand, 3, 3, "Pentium III Xeon", "Cascades (0.18 µm)"},
    {1, 6, 9, 9, Sel::Brand, 6, 6, "Pentium M", "Dothan (0.09 µm Pentium M) "},
    {1, 6, 9, 9, Sel::Brand, 7, 7, "Celeron M", "Banias (0.13 µm Pentium M)"},
    {1, 6, 11, 11, Sel::Brand, 3, 3, "Celeron", "Tualatin (0.13 µm)"},
    {1, 6, 11, 11, Sel::Brand, 4, 4, "Pentium III", "Tualatin (0.13 µm)"},
    {1, 6, 11, 11, Sel::Brand, 6, 6, "Pentium III (mobile)", "Tualatin (0.13 µm)"},
    {1, 6, 11, 11, Sel::Brand, 7, 7, "Celeron (mobile)", "Tualatin (0.13 µm)"},
    {1, 7, 0, 15, Sel::Any, 0, 0, "Itanium", ""},
    {1, 10, 0, 15, Sel::Any, 0, 0, "Pentium III Xeon", "Cascades"},
    {1, 15, 0, 15, Sel::ExtFamily, 1, 1, "Itanium 2", ""},
    {1, 15, 0, 1, Sel::Brand, 8, 9, "Pentium 4", "Willamette (0.18 µm)"},
    {1, 15, 0, 1, Sel::Brand, 10, 10, "Celeron 4", "Willamette (0.18 µm)"},
    {1, 15, 0, 1, Sel::Brand, 11, 11, "Pentium 4 Xeon MP", "Foster (0.18 µm)"},
    {1, 15, 0, 1, Sel::Brand, 14, 14, "Pentium 4 Xeon", "Foster (0.18 µm)"},
    {1, 15, 2, 2, Sel::Brand, 8, 8, "Celeron 4 mobile", "Northwood (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 9, 9, "Pentium 4", "Northwood (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 10, 10, "Celeron 4", "Northwood (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 11, 11, "Pentium 4 Xeon", "Prestonia (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 12, 12, "Pentium 4 Xeon MP", "Prestonia (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 14, 14, "Pentium 4 mobile (production)", "Northwood (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 15, 15, "Pentium 4 mobile (samples)", "Northwood (0.13 µm)"},
    {1, 15, 2, 2, Sel::Brand, 22, 22, "Pentium M", "Banias (0.13 µm Pentium M)"},
    {1, 15, 3, 3, Sel::Brand, 8, 8, "Celeron 4 mobile", "Prescott (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 9, 9, "Pentium 4", "Prescott (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 11, 11, "Pentium 4 Xeon", "Nocona (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 12, 12, "Pentium 4 Xeon MP", "Nocona (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 14, 14, "Pentium 4 mobile (production)", "Prescott (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 15, 15, "Pentium 4 mobile (samples)", "Prescott (0.09 µm)"},
    {1, 15, 3, 3, Sel::Brand, 22, 22, "Pentium M", "Dothan (0.09 µm Pentium M)"},
    // AMD
    {2, 4, 0, 0, Sel::Any, 0, 0, "Am486DX", "P4"},
    {2, 4, 3, 3, Sel::Any, 0, 0, "Am486DX2", "P24"},
    {2, 4, 7, 7, Sel::Any, 0, 0, "Am486DX2", "P24"},
    {2, 4, 8, 9, Sel::Any, 0, 0, "Am486DX4", "P24C"},
    {2, 4, 14, 15, Sel::Any, 0, 0, "Am5x86", "X5"},
    {2, 5, 0, 0, Sel::Any, 0, 0, "K5", "SSA5 (0.50-0.35 µm)"},
    {2, 5, 1, 3, Sel::Any, 0, 0, "K5-5k86 (PR120, PR133)", "5k86 (0.35 µm)"},
    {2, 5, 6, 6, Sel::Any, 0, 0, "K6", "K6 (0.30 µm)"},
    {2, 5, 7, 7, Sel::Any, 0, 0, "K6", "Little Foot (0.25 µm)"},
    {2, 5, 8, 8, Sel::Any, 0, 0, "K6-II", "Chomper (0.25 µm)"},
    {2, 5, 9, 9, Sel::Any, 0, 0, "K6-III", "Sharptooth (0.25 µm)"},
    {2, 5, 13, 13, Sel::Any, 0, 0, "K6-II+/K6-III+", ""},
    {2, 6, 1, 1, Sel::Any, 0, 0, "Athlon", "K7 (0.25 µm)"},
    {2, 6, 2, 2, Sel::Any, 0, 0, "Athlon", "K75 (0.18 µm)"},
    {2, 6, 3, 3, Sel::Any, 0, 0, "Duron", "Spitfire (0.18 µm)"},
    {2, 6, 4, 4, Sel::Any, 0, 0, "Athlon", "Thunderbird (0.18 µm)"},
    {2, 6, 6, 6, Sel::Any, 0, 0, "Athlon XP", "Palomino (0.18 µm)"},
    {2, 6, 7, 7, Sel::Any, 0, 0, "Duron", "Morgan (0.18 µm)"},
    {2, 6, 8, 8, Sel::Any, 0, 0, "Athlon", "Thoroughbred (0.13 µm)"},
    {2, 6, 10, 10, Sel::Any, 0, 0, "Athlon", "Barton (0.13 µm)"},
    {2, 7, 5, 5, Sel::Any, 0, 0, "Opteron", "Sledgehammer (0.13 µm)"},
    // Cyrix
    {3, 4, 0, 0, Sel::Frequency, 20, 20, "Cx486SLC/DLC", "M0.5"},
    {3, 4, 0, 0, Sel::Frequency, 66, 66, "Cx486SLC/DLC", "M0.5"},
    {3, 4, 0, 0, Sel::Frequency, 33, 33, "Cx486S", "M0.6"},
    {3, 4, 0, 0, Sel::Frequency, 50, 50, "Cx486S", "M0.6"},
    {3, 4, 0, 0, Sel::Frequency, 67, kMax, "Cx486DX/DX2/DX4", "M0.7"},
    {3, 4, 4, 4, Sel::Any, 0, 0, "Media GX", "Gx86"},
    {3, 4, 9, 9, Sel::Any, 0, 0, "5x86", "M0.9 or M1sc (0.65 µm)"},
    {3, 5, 2, 2, Sel::Any, 0, 0, "6x86 and 6x86L", "M1 (0.65 µm) and M1L (0.35 µm)"},
    {3, 5, 4, 4, Sel::Any, 0, 0, "MediaGXm", "GXm"},
    {3, 6, 0, 0, Sel::Frequency, kMin, 224, "6x86MX (PR166-266)", "M2 (0.35 µm)"},
    {3, 6, 0, 0, Sel::Frequency, 225, kMax, "M-II (PR300-433)", "M2 (0.35-0.25 µm)"},
    {3, 6, 5, 5, Sel::Any, 0, 0, "VIA Cyrix III", "Joshua"},
    // IDT/Centaur/VIA
    {4, 5, 4, 4, Sel::Any, 0, 0, "WinChip", "C6 (0.35 µm)"},
    {4, 5, 8, 8, Sel::Any, 0, 0, "WinChip 2x", "W2x (0.35-0.25 µm)"},
    {4, 5, 9, 9, Sel::Any, 0, 0, "WinChip 3", "W3 (0.25 µm)"},
    {4, 6, 6, 6, Sel::Any, 0, 0, "VIA C3", "C5A Samuel 1 (0.18µm)"},
    {4, 6, 7, 7, Sel::Stepping, kMin, 7, "VIA C3", "C5B Samuel 2 (0.13µm)"},
    {4, 6, 7, 7, Sel::Stepping, 8, kMax, "VIA C3", "C5C Ezra (0.13µm)"},
    {4, 6, 8, 8, Sel::Any, 0, 0, "VIA C3", "C5N Ezra-T (0.13µm)"},
    {4, 6, 9, 9, Sel::Any, 0, 0, "VIA C3", "C5XL Nehemiah (0.13µm)"},
    // NexGen
    {5, 5, 0, 0, Sel::Any, 0, 0, "Nx586", "Nx5x86 (0.50-0.44 µm)"},
    {5, 5, 6, 6, Sel::Any, 0, 0, "Nx686", "HA (0,50µm)"},
    // UMC
    {6, 4, 1, 1, Sel::Any, 0, 0, "U5D", ""},
    {6, 4, 2, 2, Sel::Any, 0, 0, "U5S", ""},
    {6, 4, 3, 3, Sel::Any, 0, 0, "U486DX2", ""},
    {6, 4, 4, 4, Sel::Any, 0, 0, "U486SX2", ""},
    // Rise: the friendly name comes only with a code name
    {7, 5, 0, 0, Sel::Any, 0, 0, "mP6", "iDragon"},
    {7, 5, 2, 2, Sel::Any, 0, 0, "mP6", "iDragon 0.18µm"},
    {7, 5, 8, 8, Sel::Any, 0, 0, "mP6", "iDragon II 0.25µm"},
    {7, 5, 9, 9, Sel::Any, 0, 0, "mP6", "iDragon II 0.18µm"},
    // Transmeta
    {8, 5, 0, 9, Sel::Any, 0, 0, "Crusoe TM5x00", ""},
    // SiS
    {9, 5, 0, 0, Sel::Any, 0, 0, "SiS 55x", ""},
    // NSC, whatever the numbers
    {10, kAny, kMin, kMax, Sel::Any, 0, 0, "NSC", ""},
};

// Intel family 15: a third-level cache renames the design, whatever the brand.
struct L3Rule {
  // Both ends are included. The three ranges do not overlap, so the loop that reads them needs no
  // break.
  int modelLo, modelHi;
  const char *code;
};
const L3Rule kIntelL3Rules[] = {
    {0, 1, "Foster MP (0.18 µm)"},
    {2, 2, "Gallatin (0.13 µm)"},
    {3, 3, "Potomac (0.09 µm)"},
};

// AMD Opteron: the model number follows from the brand index.
struct OpteronRule {
  // Each range is 32 brands wide and starts at a multiple of 32, which makes Brand % 32 the
  // distance from brandLo. The number formula in GetCPUName relies on that.
  int brandLo, brandHi;
  const char *prefix; // followed by the number in decimal
};
const OpteronRule kOpteronRules[] = {
    {96, 127, " UP1"},
    {128, 159, " DP2"},
    {160, 191, " MP8"},
};

} // namespace

// Like the two functions after it, returns a pointer to a literal: it is not null, stays valid
// throughout the run and must not be freed.
const char *VendorIDs(int index) { return vendorRow(index).ID; }
const char *VendorNames(int index) { return vendorRow(index).Name; }
const char *VendorShortNames(int index) { return vendorRow(index).ShortName; }

// One row is chosen first, then at most one of the two refinements applies, as they ask for
// different vendors. Example: vendor 1, family 15, extended family 0, model 2, brand 11 and L3 =
// 1024 gives Pentium 4 Xeon with Prestonia, then Gallatin replaces the code name.
void GetCPUName(int VendorIndex, int Family, int ExtendedFamily, int Model, int Stepping, int Brand,
                int L2, int L3, int Frequency, std::string &FriendlyName, std::string &CodeName) {
  // A search without a match assigns nothing, so text left in the caller's strings would otherwise
  // pass for a result.
  FriendlyName.clear();
  CodeName.clear();
  for (const Rule &r : kRules) {
    if (r.vendor != VendorIndex || (r.family != kAny && r.family != Family) || Model < r.modelLo ||
        Model > r.modelHi)
      continue;
    int v = 0;
    switch (r.sel) {
    case Sel::Any:
      // Taking lo itself makes the range test below succeed, so these rows need no special case.
      v = r.lo;
      break;
    case Sel::L2:
      v = L2;
      break;
    case Sel::Brand:
      v = Brand;
      break;
    case Sel::Frequency:
      v = Frequency;
      break;
    case Sel::Stepping:
      v = Stepping;
      break;
    case Sel::ExtFamily:
      v = ExtendedFamily;
      break;
    }
    // Failing here moves on to later rows, which lets several rows share one model: for vendor 4,
    // family 6, model 7, stepping 8 fails kMin..7 and is taken by the Ezra row that follows.
    if (v < r.lo || v > r.hi)
      continue;
    FriendlyName = r.friendly;
    CodeName = r.code;
    // Going on would let a later, more general row overwrite the match, such as Katmai over
    // Tanner.
    break;
  }
  // Extended family 1 is kept out because its row gives Itanium 2, which these code names do not
  // describe. The step does not need a match above: with a brand that has no row, CodeName is
  // still set while FriendlyName stays empty.
  if (VendorIndex == 1 && Family == 15 && ExtendedFamily != 1 && L3 > 0)
    for (const L3Rule &r : kIntelL3Rules)
      if (Model >= r.modelLo && Model <= r.modelHi)
        CodeName = r.code;
  // These are the numbers of the Opteron row, so FriendlyName already holds that name. Brand 130
  // lies in 128..159; 130 % 32 is 2 and 38 + 2 * 2 is 42, giving "Opteron DP242". A brand outside
  // the three ranges leaves the plain name.
  if (VendorIndex == 2 && Family == 7 && Model == 5)
    for (const OpteronRule &r : kOpteronRules)
      if (Brand >= r.brandLo && Brand <= r.brandHi)
        FriendlyName += r.prefix + std::to_string(38 + 2 * (Brand % 32));
}

} // namespace tn

#pragma once
// What the about box shows about the program and the machine, behind one
// interface so the dialog can be filled from recorded values in tests.
#include <QString>

#include <cstdint>
#include <memory>

namespace tn {

// The program's own version record, as the version reader fills it; a field
// that the reader does not find stays empty or 0.
struct TAboutVersion {
  QString FileName;
  QString FileVersion;
  QString ProductName;
  QString CompanyName;
  QString FileDescription;
  QString Comments;
  QString LegalCopyright;
  int Major = 0;
  int Minor = 0;
  int Release = 0;
  int Build = 0;
};

// The processor as one fresh gathering saw it.
struct TAboutProcessor {
  QString NameString;   // the processor's own name, blanks kept
  int VendorIndex = 0;  // 1..10 for a vendor in the vendor table, 0 otherwise
  QString VendorString; // the processor's 12-character vendor text
  QString FriendlyName; // marketing name from the tables, may be empty
  int Frequency = 0;    // measured clock in MHz
};

class TAboutSource {
public:
  virtual ~TAboutSource() = default;
  // Read at each opening.
  virtual TAboutVersion ReadVersionInfo() = 0;
  // Gathered afresh at each opening, the clock measurement included.
  virtual TAboutProcessor ReadProcessor() = 0;
  // The figures read once when the program started.
  virtual QString OSFullName() = 0;
  virtual std::int64_t TotalPhysMemory() = 0; // bytes
};

// The source over the real system-information unit.
std::unique_ptr<TAboutSource> MakeDefaultAboutSource();

} // namespace tn

// The file-kind sniffer: each signature at its offset, the two readings of
// the header offset, and files too short for what is compared.
#include <gtest/gtest.h>

#include "modules/filekind.h"
#include "support/testsupport.h"

namespace tn {
namespace {

using test::Bytes;
using test::put16;
using test::put32;

// An MZ file with sig at the 32-bit header offset at.
Bytes Mz(std::uint32_t at, const char *sig) {
  Bytes b(kDosHeaderSize, 0);
  // The mark, the offset and the signature go in as three separate writes, so a case can overwrite
  // one of them afterwards, as `far` does at 0x80.
  put16(b, 0, kMzSignature);
  put32(b, kNewHeaderOffset, at);
  // Grows the file just far enough for the two signature bytes: offset 0x80 gives 0x82 bytes, and
  // the signature ends the file.
  if (b.size() < std::size_t{at} + 2)
    b.resize(std::size_t{at} + 2, 0);
  b[at] = static_cast<std::uint8_t>(sig[0]);
  b[at + 1] = static_cast<std::uint8_t>(sig[1]);
  return b;
}

TEST(SniffFile, TellsEachSignatureAtItsOffset) {
  Bytes far = Mz(0x10080, "PE");
  // The low word of 0x10080 is 0x0080, so a 16-bit reading of the offset lands here and finds NE,
  // while the 32-bit reading finds PE.
  far[0x80] = 'N';
  far[0x81] = 'E'; // where the low word alone points
  // The offset field takes four bytes from 0x3C, and 0x3E bytes hold only its low word. That word
  // says 2, where PE stands, so LowWordKind is PE while Kind stays Dos.
  Bytes cutDos(0x3E, 0);
  put16(cutDos, 0, kMzSignature);
  put16(cutDos, kNewHeaderOffset, 0x02);
  cutDos[2] = 'P';
  cutDos[3] = 'E';
  Bytes past(kDosHeaderSize, 0);
  put16(past, 0, kMzSignature);
  put32(past, kNewHeaderOffset, 0x1000);
  struct Case {
    const char *what;
    Bytes bytes;
    TFileKind kind, lowWordKind;
  };
  // An offset that leads to no known signature leaves an MZ file as Dos. An icon header needs its
  // full six bytes, but its image count may be 0.
  const Case cases[] = {
      {"PE", Mz(0x80, "PE"), TFileKind::PE, TFileKind::PE},
      {"NE", Mz(0x80, "NE"), TFileKind::NE, TFileKind::NE},
      {"LE", Mz(0x80, "LE"), TFileKind::Dos, TFileKind::Dos},
      {"header beyond 64 KiB", far, TFileKind::PE, TFileKind::NE},
      {"header offset past the end", past, TFileKind::Dos, TFileKind::Dos},
      {"DOS header cut before e_lfanew ends", cutDos, TFileKind::Dos, TFileKind::PE},
      {"plain DOS program", Bytes{'M', 'Z', 0, 0}, TFileKind::Dos, TFileKind::Dos},
      {"one byte", Bytes{'M'}, TFileKind::Other, TFileKind::Other},
      {"nothing", Bytes{}, TFileKind::Other, TFileKind::Other},
      {"icon file", test::MakeIco({test::DibEntry(16, 16, 4)}), TFileKind::Ico, TFileKind::Ico},
      {"icon file of no images", test::MakeIco({}), TFileKind::Ico, TFileKind::Ico},
      {"cursor file", Bytes{0, 0, 2, 0, 1, 0}, TFileKind::Other, TFileKind::Other},
      {"icon header cut short", Bytes{0, 0, 1, 0, 1}, TFileKind::Other, TFileKind::Other},
      {"ELF", Bytes{0x7F, 'E', 'L', 'F', 2, 1}, TFileKind::Elf, TFileKind::Elf},
      {"ELF cut short", Bytes{0x7F, 'E', 'L'}, TFileKind::Other, TFileKind::Other},
  };
  for (const auto &c : cases) {
    const TFileSniff s = SniffFile(c.bytes);
    EXPECT_EQ(s.Kind, c.kind) << c.what;
    EXPECT_EQ(s.LowWordKind, c.lowWordKind) << c.what;
  }
}

TEST(SniffFile, SignatureAtTheVeryEndOfTheFileCounts) {
  Bytes b = Mz(0x80, "NE");
  ASSERT_EQ(b.size(), 0x82u);
  EXPECT_EQ(SniffFile(b).Kind, TFileKind::NE);
  // With 0x81 bytes left the N is still there and the E is not; half a signature must not count,
  // and the MZ mark decides.
  b.pop_back(); // one byte of the signature is gone
  EXPECT_EQ(SniffFile(b).Kind, TFileKind::Dos);
  EXPECT_EQ(SniffFile(b).LowWordKind, TFileKind::Dos);
}

TEST(SniffFile, LowWordReadingNeedsNoMoreThanTheHead) {
  // 0xFFFF is the largest offset a low word can hold, so its signature ends at 0xFFFF + 2 =
  // 0x10001 bytes, the size the next line expects of kLowWordSniffSize.
  Bytes far = Mz(0xFFFF, "NE");
  ASSERT_EQ(far.size(), kLowWordSniffSize);
  EXPECT_EQ(SniffFile(far).LowWordKind, TFileKind::NE);
}

} // namespace
} // namespace tn

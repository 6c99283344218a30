// A move's journal: what makes a move over several files whole after a
// kill, a share that drops or a holder that froze and lost its locks.
//
// Before the first write of a move the holder writes, beside each data file
// the move changes, a small journal of that file's part: the before-images
// of the records it will change (or the whole old file, for a small file
// replaced whole), the holder's line, the new file of a replacement still
// to be renamed over it (its "fresh" file), and the names of the move's
// other journals. Each journal is written as a new file, flushed and renamed
// into place, so it is whole or absent. Then the writes; then the journals
// are removed, the first one (the move's commit) first. The journal's name
// is in the holder's lock of the file from the start ("journal=..."), so
// whoever breaks that lock finds it without reading the directory.
//
// Whoever breaks a lock naming a journal that exists puts that file's part
// back under the lock it then holds, before anything else (RecoverJournal):
//  - the move was committed when the first journal is gone while this one,
//    a later one, is still there (its holder ended between the removals):
//    nothing is put back;
//  - otherwise the fresh file is removed, so a frozen holder's late rename
//    finds nothing to rename, and the before-images are written back into
//    whichever file is there (the old one or the holder's replacement,
//    which differ in those records only). The journal is then replaced by
//    a mark "put back" (its name + ".undone"), so a later breaker of
//    another file still knows the move was not committed, and a frozen
//    holder's late removal of its first journal finds it gone; once no
//    journal of the move is left the marks go too.
// Each part is put back under its own file's lock, so the recovery takes no
// lock out of the one order every program takes them in.
//
// A journal of a holder that finished cleanly never exists. A holder that
// gives a move up (a lock lost, a write that failed) puts back the parts
// whose locks it still holds by the same rules and leaves the others, with
// their journals, to the breakers of their locks.
#ifndef WELKMORE_STORE_MOVE_JOURNAL_H_
#define WELKMORE_STORE_MOVE_JOURNAL_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace welk {

// One data file's part in a move.
struct JournalPart {
  std::string data_file;  // as resolved
  std::string lock_file;  // this process's lock of it (TakeLock's name)
  // The size of the records of `records`; 0 for a part whose before-image
  // is the whole old file (`whole`, nullopt when there was no file).
  int record_size = 0;
  std::map<int, std::vector<uint8_t>> records;
  std::optional<std::vector<uint8_t>> whole;
  // The new file of a replacement of `data_file`, written and flushed but
  // not yet renamed over it; "" for a part written in place.
  std::string fresh;
};

// The journals of one move, from their writing to their removal.
class MoveJournal {
 public:
  // The parts in the order of their locks; nothing is written yet.
  explicit MoveJournal(std::vector<JournalPart> parts);
  // A journal written, neither committed nor given up, is given up.
  ~MoveJournal();

  // Writes each part's journal (the name its lock names), each flushed,
  // the first part's last, so the move's commit mark is there only once
  // all are. Raises an internal error naming the journal when one cannot
  // be written; those written are removed again, nothing was published and
  // failed() names the part's data file.
  void Write();
  const std::string& failed() const { return failed_; }
  MoveJournal(const MoveJournal&) = delete;
  MoveJournal& operator=(const MoveJournal&) = delete;

  // Every write of the move was made: removes the journals, the first one
  // first. False when the first was already gone (a breaker took it and
  // put its part back: the move is not committed; GiveUp then puts back
  // the rest that is still held) or could not be removed (the share went
  // away: the breakers put the move back whole).
  bool Commit();

  // The move is given up: each part whose lock is still this process's is
  // put back from its journal (RecoverJournal); a part whose lock was lost,
  // or whose putting back failed, keeps its journal for the breaker of its
  // lock, and a lock still held over such a part is abandoned (left in
  // place for a breaker, lock_file.h AbandonLock). `published`: the
  // parts (by their order) that had a write begun. True when nothing of the
  // move is left on the disk: every published part was put back, by this
  // process or (its journal no longer open) by the breaker of its lock.
  bool GiveUp(const std::vector<bool>& published);

 private:
  std::vector<JournalPart> parts_;
  std::vector<std::string> journals_;
  std::string failed_;
  bool written_ = false;
  bool done_ = true;
};

// Puts back the part of a move that the journal `journal` holds, as the
// file comment says; the caller holds the lock of its data file. Nothing
// happens when the journal is gone. Raises an internal error naming the
// file when a before-image cannot be written back; the journal then stays.
void RecoverJournal(const std::string& journal);

// The path of `path` as seen from the directory `dir` (both as this
// machine names them), so another machine, whose mount of the share may
// lie elsewhere, finds the same file from the same directory.
std::string PathFrom(const std::string& dir, const std::string& path);

}  // namespace welk

#endif  // WELKMORE_STORE_MOVE_JOURNAL_H_

#include "store/move_journal.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "store/errors.h"
#include "store/file_io.h"
#include "store/files.h"
#include "store/lock_file.h"
#include "store/record_io.h"

namespace welk {
namespace {

constexpr char kJournalTitle[] = "WELKMORE JOURNAL 1";

bool IsSeparator(char c) { return c == '/' || c == kPathSeparator; }

// The directory part of a path, with its separator ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t cut = path.size();
  while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
  return path.substr(0, cut);
}


std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::optional<std::vector<uint8_t>> FromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high * 16 + low));
  }
  return bytes;
}

// A journal as read back. Paths are as written: relative to its directory.
struct Journal {
  std::string holder;
  std::string file;
  std::string fresh;
  std::string commit;  // the move's first journal; "" in the first itself
  std::vector<std::string> peers;
  int record_size = 0;
  std::map<int, std::vector<uint8_t>> records;
  std::optional<std::vector<uint8_t>> whole;
};

std::string Text(const Journal& j) {
  std::string text = std::string(kJournalTitle) + "\r\n";
  auto line = [&](const std::string& key, const std::string& value) { text += key + " " + value + "\r\n"; };
  line("holder", j.holder);
  line("file", j.file);
  if (!j.fresh.empty()) line("fresh", j.fresh);
  if (!j.commit.empty()) line("commit", j.commit);
  for (const std::string& peer : j.peers) line("peer", peer);
  line("size", std::to_string(j.record_size));
  for (const auto& [n, image] : j.records) line("record", std::to_string(n) + " " + Hex(image));
  if (j.record_size == 0) {
    if (j.whole) {
      line("whole", Hex(*j.whole));
    } else {
      text += "none\r\n";
    }
  }
  return text + "end\r\n";
}

// True only when `path` is surely not there: a file that cannot be reached
// (a share gone away answers every call with an error) is not known absent.
bool KnownAbsent(const std::string& path) {
  file_io::File file;
  const file_io::ReadOpen opened = file_io::OpenRegularForRead(path, &file);
  if (opened == file_io::ReadOpen::kOpened) file_io::CloseFile(file);
  return opened == file_io::ReadOpen::kMissing;
}

// The journal at `path`, or nullopt when there is none or it is not one
// (a journal is renamed into place whole, so a cut one is no journal of
// this program's).
std::optional<Journal> ReadJournal(const std::string& path) {
  // One that cannot be reached (a share gone) raises, so its putting back
  // is never taken as done.
  if (KnownAbsent(path)) return std::nullopt;
  const std::vector<uint8_t> raw = ReadRawFile(path);
  const std::string text(raw.begin(), raw.end());
  Journal j;
  bool titled = false;
  bool ended = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(at, end - at);
    at = end + 1;
    if (!row.empty() && row.back() == '\r') row.pop_back();
    if (!titled) {
      if (row != kJournalTitle) return std::nullopt;
      titled = true;
      continue;
    }
    const size_t space = row.find(' ');
    const std::string key = row.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : row.substr(space + 1);
    if (key == "holder") j.holder = value;
    if (key == "file") j.file = value;
    if (key == "fresh") j.fresh = value;
    if (key == "commit") j.commit = value;
    if (key == "peer") j.peers.push_back(value);
    if (key == "size") j.record_size = std::stoi(value);
    if (key == "record") {
      const size_t gap = value.find(' ');
      const auto image = FromHex(gap == std::string::npos ? std::string_view() : std::string_view(value).substr(gap + 1));
      if (!image) return std::nullopt;
      j.records[std::stoi(value.substr(0, gap))] = *image;
    }
    if (key == "whole") {
      j.whole = FromHex(value);
      if (!j.whole) return std::nullopt;
    }
    if (key == "end") ended = true;
  }
  if (!ended || j.file.empty()) return std::nullopt;
  return j;
}

void WriteJournal(const std::string& path, const Journal& j) {
  ReplaceFile(path, Text(j));
}

// The move's other journals, as paths of this machine.
std::vector<std::string> PeersOf(const std::string& dir, const Journal& j) {
  std::vector<std::string> peers;
  if (!j.commit.empty()) peers.push_back(JoinPath(dir, j.commit));
  for (const std::string& peer : j.peers) {
    const std::string path = JoinPath(dir, peer);
    if (std::find(peers.begin(), peers.end(), path) == peers.end()) peers.push_back(path);
  }
  return peers;
}

// The mark a journal leaves when its part was put back: the move was not
// committed, which a later breaker of another of its files must still
// know once the journal itself is gone.
std::string MarkOf(const std::string& journal) { return journal + ".undone"; }

}  // namespace

std::string PathFrom(const std::string& dir, const std::string& path) {
  // Both as absolute, cleaned lists of names.
  auto names = [](const std::string& p) {
    std::string whole = p;
    const bool absolute = (!whole.empty() && IsSeparator(whole[0])) || (whole.size() > 1 && whole[1] == ':');
    if (!absolute) whole = CurrentDirectory() + whole;
    std::vector<std::string> parts;
    size_t at = 0;
    while (at <= whole.size()) {
      size_t end = at;
      while (end < whole.size() && !IsSeparator(whole[end])) ++end;
      const std::string name = whole.substr(at, end - at);
      if (name == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!name.empty() && name != ".") {
        parts.push_back(name);
      }
      at = end + 1;
    }
    return parts;
  };
  const std::vector<std::string> from = names(dir);
  const std::vector<std::string> to = names(path);
  size_t same = 0;
  while (same < from.size() && same + 1 < to.size() && from[same] == to[same]) ++same;
  if (same == 0 && !from.empty()) return path;  // another drive or root: the path as it is
  std::string relative;
  for (size_t i = same; i < from.size(); ++i) relative += std::string("..") + kPathSeparator;
  for (size_t i = same; i < to.size(); ++i) relative += to[i] + (i + 1 < to.size() ? std::string(1, kPathSeparator) : "");
  return relative;
}

MoveJournal::MoveJournal(std::vector<JournalPart> parts) : parts_(std::move(parts)) {}

void MoveJournal::Write() {
  for (const JournalPart& part : parts_) journals_.push_back(JournalOf(part.lock_file));
  // The later parts first, the first (the commit mark) last.
  std::vector<std::string> written;
  size_t k = parts_.size();
  try {
    while (k-- > 0) {
      const JournalPart& part = parts_[k];
      const std::string dir = DirectoryOf(journals_[k]);
      Journal j;
      j.holder = JournalHolder(part.lock_file);
      j.file = PathFrom(dir, part.data_file);
      if (!part.fresh.empty()) j.fresh = PathFrom(dir, part.fresh);
      if (k != 0) j.commit = PathFrom(dir, journals_[0]);
      for (size_t other = 0; other < parts_.size(); ++other) {
        if (other != k) j.peers.push_back(PathFrom(dir, journals_[other]));
      }
      j.record_size = part.record_size;
      j.records = part.records;
      j.whole = part.whole;
      WriteJournal(journals_[k], j);
      written.push_back(journals_[k]);
    }
  } catch (const InternalError&) {
    for (const std::string& path : written) file_io::RemoveFile(path);
    failed_ = parts_[k].data_file;
    throw;
  }
  done_ = false;
  written_ = true;
}

MoveJournal::~MoveJournal() {
  if (done_) return;
  try {
    GiveUp(std::vector<bool>(parts_.size(), true));
  } catch (...) {
    // A destructor gives up quietly; the journals stay for the breakers.
  }
}

bool MoveJournal::Commit() {
  done_ = true;
  // A first journal already gone was taken by a breaker, who put its part
  // back: the move is not committed, and the others stay for their breakers.
  if (!file_io::RemoveFile(journals_[0])) {
    done_ = false;
    return false;
  }
  for (size_t k = 1; k < journals_.size(); ++k) file_io::RemoveFile(journals_[k]);
  return true;
}

bool MoveJournal::GiveUp(const std::vector<bool>& published) {
  if (!written_) return true;  // nothing was published without a journal
  done_ = true;
  bool all = true;
  const bool any = std::find(published.begin(), published.end(), true) != published.end();
  for (size_t k = 0; k < parts_.size(); ++k) {
    if (!StillHeld(parts_[k].lock_file)) {
      if (published.at(k)) {
        // Put back by the lock's breaker only once its journal is gone.
        if (!KnownAbsent(journals_[k])) all = false;
      } else if (!any) {
        // Nothing was published: a journal written after its lock was
        // broken (this process froze first) would be no one's.
        file_io::RemoveFile(journals_[k]);
      }
      continue;
    }
    try {
      RecoverJournal(journals_[k]);
    } catch (const InternalError&) {
      AbandonLock(parts_[k].lock_file);
      if (published.at(k)) all = false;
    }
  }
  return all;
}

void RecoverJournal(const std::string& path) {
  const std::optional<Journal> j = ReadJournal(path);
  if (!j) {
    // A cut write of a journal is no journal: nothing was published after it.
    if (file_io::PathExists(path)) file_io::RemoveFile(path);
    return;
  }
  const std::string dir = DirectoryOf(path);
  const std::vector<std::string> peers = PeersOf(dir, *j);
  // The first journal gone, with no mark of its putting back, while this
  // later one stays: the holder ended between the removals of a move it
  // had written whole.
  if (!j->commit.empty()) {
    const std::string commit = JoinPath(dir, j->commit);
    if (!file_io::PathExists(commit) && !file_io::PathExists(MarkOf(commit))) {
      file_io::RemoveFile(path);
      return;
    }
  }
  const std::string data = JoinPath(dir, j->file);
  // The fresh file goes first: a frozen holder's rename that comes later
  // finds nothing, and one that came earlier put its file in place, which
  // the before-images below put right like the old one.
  if (!j->fresh.empty()) file_io::RemoveFile(JoinPath(dir, j->fresh));
  // Only what differs is written: a file whose write failed (read-only,
  // full) still holds its before-images and needs no write.
  if (j->record_size > 0) {
    for (const auto& [n, image] : j->records) {
      if (ReadRawRecord(data, j->record_size, n) != image) WriteRawRecord(data, j->record_size, n, image.data());
    }
  } else if (j->whole) {
    if (!FileExists(data) || ReadRawFile(data) != *j->whole) {
      ReplaceFile(data, std::string_view(reinterpret_cast<const char*>(j->whole->data()), j->whole->size()));
    }
  } else {
    DeleteIfExists(data);
  }
  // The mark before the journal goes, so one of the two is always there
  // for the other files' breakers (and a frozen holder's late removal of
  // its journal finds it gone, so it knows its move was not committed).
  // Once no journal of the move is left, the marks go too.
  if (!peers.empty()) ReplaceFile(MarkOf(path), "put back\r\n");
  file_io::RemoveFile(path);
  if (peers.empty()) return;
  for (const std::string& peer : peers) {
    if (file_io::PathExists(peer)) return;
  }
  for (const std::string& peer : peers) file_io::RemoveFile(MarkOf(peer));
  file_io::RemoveFile(MarkOf(path));
}

}  // namespace welk

/*
 * Reads a bag stored as an sqlite3 database. open checks that the topics and messages tables can
 * be queried. listTopics returns each topic with its message count, sorted by name. readMessages
 * walks the messages table by row id and hands the visitor only the rows of wanted topics. Rows
 * whose blob starts with a zstd frame are decompressed into the reused message_ buffer, so a
 * message's bytes stay valid only until the next row is read. A read error partway through is
 * reported through BagStop and the call still returns true; false means a query could not be
 * prepared.
 */
#include "bags/Db3Reader.h"

#include <map>
#include <memory>

#include <sqlite3.h>
#include <zstd.h>

namespace vintrel::bags {

namespace {

// Finalizing on destruction releases every prepared statement on each return path, including the
// early error returns.
struct StatementCloser {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

// Returns null when SQLite cannot prepare the query, for example when a named table or column does
// not exist.
Statement prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

// A NULL column gives an empty string instead of building a std::string from a null pointer.
std::string columnText(sqlite3_stmt* statement, int column) {
  const unsigned char* text = sqlite3_column_text(statement, column);
  return text ? reinterpret_cast<const char*>(text) : "";
}

// Blobs shorter than the 4-byte signature never match, so empty or tiny messages pass through
// unchanged.
bool isZstdFrame(const std::uint8_t* data, std::size_t size) {
  return size >= 4 && data[0] == 0x28 && data[1] == 0xB5 && data[2] == 0x2F && data[3] == 0xFD;
}

}  // namespace

Db3Reader::~Db3Reader() {
  // sqlite3_open_v2 can leave a handle even when opening fails, so it is closed whenever one was
  // set.
  if (db_) sqlite3_close(db_);
}

bool Db3Reader::open(const std::string& path, std::string& error) {
  path_ = path;
  // NOMUTEX leaves locking to the caller, so one reader must not be used from several threads at
  // once.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (db_ ? sqlite3_errmsg(db_) : "no memory");
    return false;
  }
  // A bag's database holds the topics and the messages; anything else is some other database.
  const Statement topics = prepare(db_, "SELECT id, name, type FROM topics");
  // These statements are only a probe: preparing fails when a table or one of the named columns is
  // missing. They are never stepped.
  const Statement messages = prepare(db_, "SELECT topic_id, timestamp, data FROM messages");
  if (!topics || !messages) {
    // SQLITE_NOTADB separates a file that is not a database at all from a database that lacks the
    // two tables.
    error = path + " is not a ROS 2 bag: " +
            (sqlite3_errcode(db_) == SQLITE_NOTADB ? std::string("not a sqlite3 database")
                                                   : "no topics and messages tables");
    return false;
  }
  return true;
}

bool Db3Reader::listTopics(std::vector<BagTopic>& topics, BagStop& stop, std::string& error) {
  topics.clear();
  // The correlated subquery counts each topic's rows, so a topic with no messages still appears,
  // with count 0.
  const Statement statement = prepare(db_,
      "SELECT t.name, t.type, (SELECT count(*) FROM messages m WHERE m.topic_id = t.id) FROM topics t "
      "ORDER BY t.name");
  if (!statement) {
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    BagTopic topic;
    topic.name = columnText(statement.get(), 0);
    topic.type = columnText(statement.get(), 1);
    const sqlite3_int64 count = sqlite3_column_int64(statement.get(), 2);
    topic.count = count > 0 ? static_cast<std::uint64_t>(count) : 0;
    topics.push_back(std::move(topic));
  }
  // A step error after some rows keeps the topics read so far and is reported through stop, not as
  // a failure.
  if (rc != SQLITE_DONE) stop.stopAt(path_ + ": the topics could not all be read (" + sqlite3_errmsg(db_) + ")");
  return true;
}

bool Db3Reader::readMessages(const std::set<std::string>& wanted, const MessageVisitor& visit,
                             BagStop& stop, std::string& error) {
  // The wanted topics' ids in this file (a split bag numbers its topics per file).
  std::map<sqlite3_int64, std::pair<std::string, std::string>> names;
  {
    const Statement topics = prepare(db_, "SELECT id, name, type FROM topics");
    if (!topics) {
      error = path_ + ": " + sqlite3_errmsg(db_);
      return false;
    }
    while (sqlite3_step(topics.get()) == SQLITE_ROW) {
      const std::string name = columnText(topics.get(), 1);
      // Only wanted names get an entry; two ids with the same name both map to it.
      if (wanted.count(name))
        names[sqlite3_column_int64(topics.get(), 0)] = {name, columnText(topics.get(), 2)};
    }
  }
  // With no wanted topic in this file, the messages table is not queried at all.
  if (names.empty()) return true;
  // Rows in the order they were written, the recorder's order.
  const Statement statement = prepare(db_, "SELECT topic_id, timestamp, data, id FROM messages ORDER BY id");
  if (!statement) {
    error = path_ + ": " + sqlite3_errmsg(db_);
    return false;
  }
  int rc = SQLITE_ROW;
  while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const auto name = names.find(sqlite3_column_int64(statement.get(), 0));
    if (name == names.end()) continue;
    const auto* blob = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement.get(), 2));
    const int bytes = sqlite3_column_bytes(statement.get(), 2);
    BagMessage m;
    // These pointers point into names, which lives only for this call, so a visitor must not keep
    // them afterwards.
    m.topic = &name->second.first;
    m.type = &name->second.second;
    m.logTime = sqlite3_column_int64(statement.get(), 1);
    m.data = blob;
    m.size = bytes > 0 ? static_cast<std::size_t>(bytes) : 0;
    if (isZstdFrame(m.data, m.size)) {
      // Compressed one by one: the frame states its size (the recorder's compressor writes it).
      const unsigned long long content = ZSTD_getFrameContentSize(m.data, m.size);
      const std::string at = path_ + " at message " + std::to_string(sqlite3_column_int64(statement.get(), 3));
      // Both the unknown-size case and anything above kMaxMessageBytes (256 << 20 = 268435456
      // bytes) end the whole read.
      if (content == ZSTD_CONTENTSIZE_ERROR || content == ZSTD_CONTENTSIZE_UNKNOWN || content > kMaxMessageBytes) {
        stop.stopAt(at + ": a compressed message whose size is not stated or is too large");
        return true;
      }
      std::string why;
      // Not truncated: the output must match the size the frame itself states.
      if (!decompressor_.decompress(Decompressor::Codec::Zstd, m.data, m.size, content, false, message_, why)) {
        stop.stopAt(at + ": " + why);
        return true;
      }
      m.data = message_.data();
      m.size = message_.size();
    }
    // A visitor returning false ends the read as a success.
    if (!visit(m)) return true;
  }
  if (rc != SQLITE_DONE)
    stop.stopAt(path_ + ": the messages could not all be read (" + sqlite3_errmsg(db_) + ")");
  return true;
}

}  // namespace vintrel::bags

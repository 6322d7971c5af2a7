// A run keeps the record files it reads open and in memory: a change that
// another program makes between two TICs (the manager, a maintenance
// request, a rewrite renamed over a file) is seen by the next TIC, and
// what the run writes puts nothing of the old copy back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <map>

#include "lib/bytes.h"
#include "processor/routing.h"
#include "store/areas.h"
#include "store/drops.h"
#include "store/index.h"
#include "store/kept.h"
#include "store/nodes.h"
#include "store/record_rewrite.h"
#include "tests/processor/road_fixture.h"

namespace tv {
namespace {

using test::exists;

class KeptRun : public test::RoadTest {
 public:
  // Another program on the same files, with its own view of them.
  store_state other_program() {
    store_state other;
    other.paths = state.store.paths;
    EXPECT_TRUE(data_files_load(other));
    return other;
  }

  // The receivers of the netmails numbered above `after`: address, and the
  // password of the TIC it was sent ("" for a data file alone).
  std::map<std::string, std::string> sent_since(long after) {
    std::map<std::string, std::string> out;
    for (const auto& [number, m] : netmails()) {
      if (number <= after) continue;
      const std::string to = addr_to_text(m.header.dest());
      const std::string subject = m.header.subject();
      if (subject.rfind(dir / "OUT/TV", 0) != 0) {
        out.emplace(to, "");
        continue;
      }
      for (const std::string& line : tic_lines(subject))
        if (line.rfind("PW ", 0) == 0) out[to] = line.substr(3);
    }
    return out;
  }
  long last_netmail() {
    auto all = netmails();
    return all.empty() ? -1 : all.rbegin()->first;
  }

  // One TIC of area NORMAL with its own file, run through the road.
  void tic_run(const std::string& name, const std::string& fill) {
    test::tic_spec t;
    t.file = name + ".ZIP";
    inbound(t, name + ".TIC", name + ".ZIP", fill);
    tic_process(state, dir / ("IN/" + name + ".TIC"));
  }

  bool inbound_has(const std::string& name) const { return exists(dir / ("IN/" + name)); }
  node_record node_now(uint16_t number) {
    store_state reader = other_program();
    node_record n;
    EXPECT_EQ(node_read(reader, &n, number), lookup_status::found);
    return n;
  }
};

struct change_case {
  const char* name;
  std::function<void(store_state& other)> change;
  std::map<std::string, std::string> sent;  // by the next TIC
  std::function<void(KeptRun& t)> after;    // what the files hold then
};

const std::vector<change_case>& change_cases() {
  static const std::vector<change_case> cases = {
      {"the manager changes a node's password",
       [](store_state& o) {
         EXPECT_EQ(node_rewrite(o, 1, [](node_record& n) { return n.set_password("NEWPW"), true; }),
                   rewrite_outcome::written);
       },
       {{"2:201/10", "NEWPW"}, {"2:201/20", ""}},
       [](KeptRun& t) {
         // The run's counter write kept the new password.
         node_record n = t.node_now(1);
         EXPECT_EQ(n.password(), "NEWPW");
         EXPECT_EQ(n.bytes(), 2000u);
       }},
      {"a maintenance request adds a node and links it",
       [](store_state& o) {
         node_record n;
         n.set_address(addr_from_text("2:201/60"));
         n.set_password("N6PW");
         n.set_send_tic(1);
         const uint16_t number = node_add(o, &n);
         ASSERT_NE(number, 0);
         EXPECT_EQ(drops_add(o, {1}, {number}), 1);
       },
       {{"2:201/10", "N1PW"}, {"2:201/20", ""}, {"2:201/60", "N6PW"}},
       [](KeptRun& t) {
         // It took the deleted node 5's slot.
         node_record n = t.node_now(5);
         EXPECT_EQ(addr_to_text(n.address()), "2:201/60");
         EXPECT_EQ(n.bytes(), 1000u);
       }},
      {"DROPS.DAT is rewritten to the same size and renamed over",
       [](store_state& o) {
         EXPECT_EQ(drops_remove(o, {1}, {1}), 1);
         EXPECT_EQ(drops_add(o, {1}, {3}), 1);
       },
       {{"2:201/20", ""}, {"2:201/30", "HATCH"}},
       [](KeptRun& t) { EXPECT_EQ(t.node_now(1).bytes(), 1000u); }},
      {"a node's address changes and NODES.IDX is rebuilt and renamed over",
       [](store_state& o) {
         EXPECT_EQ(node_rewrite(o, 2, [](node_record& n) { return n.set_address(addr_from_text("2:201/21")), true; }),
                   rewrite_outcome::written);
         EXPECT_EQ(node_index_rebuild(o), 1);
       },
       {{"2:201/10", "N1PW"}, {"2:201/21", ""}},
       [](KeptRun& t) { EXPECT_EQ(addr_to_text(t.node_now(2).address()), "2:201/21"); }},
      {"the area is deleted",
       [](store_state& o) { EXPECT_EQ(area_delete(o, 1), 1); },
       {},
       [](KeptRun& t) {
         EXPECT_TRUE(t.inbound_has("TWO.UNK"));
         store_state reader = t.other_program();
         area_record a;
         ASSERT_EQ(area_read(reader, &a, 1), lookup_status::found);
         EXPECT_EQ(a.deleted(), 1);
         EXPECT_EQ(a.bytes(), 1000u);
       }},
  };
  return cases;
}

class KeptRunChange : public KeptRun, public testing::WithParamInterface<size_t> {};

TEST_P(KeptRunChange, IsSeenByTheNextTic) {
  const change_case& c = change_cases()[GetParam()];
  SCOPED_TRACE(c.name);
  tic_run("ONE", "first");
  ASSERT_EQ(sent_since(-1), (std::map<std::string, std::string>{{"2:201/10", "N1PW"}, {"2:201/20", ""}}));
  const long before = last_netmail();
  store_state other = other_program();
  c.change(other);
  tic_run("TWO", "second");
  EXPECT_EQ(sent_since(before), c.sent);
  c.after(*this);
}

INSTANTIATE_TEST_SUITE_P(ByAnotherProgram, KeptRunChange, testing::Range(size_t(0), change_cases().size()));

// A file system that keeps whole seconds: a change in the same second to
// the same size leaves the stat as it was.
int stat_in_seconds(const char* path, struct stat* st) {
  const int r = ::stat(path, st);
  if (r == 0) st->st_ctim.tv_nsec = 0;
  return r;
}

TEST_F(KeptRun, AChangeInTheSameSecondToTheSameSizeIsSeen) {
  state.store.kept.look = stat_in_seconds;
  const std::string nodes = state.store.paths.nodes_dat;
  bool same_second = false;
  // The second may turn between the two changes; then once more.
  for (int attempt = 0; attempt < 5 && !same_second; ++attempt) {
    SCOPED_TRACE(attempt);
    store_state other = other_program();
    const std::string pw = "PW" + std::to_string(attempt);
    node_record n;
    ASSERT_EQ(node_read(state.store, &n, 1), lookup_status::found);  // kept now
    struct stat before {};
    ASSERT_EQ(stat_in_seconds(nodes.c_str(), &before), 0);
    EXPECT_EQ(node_rewrite(other, 1, [&](node_record& r) { return r.set_password(pw), true; }),
              rewrite_outcome::written);
    struct stat after {};
    ASSERT_EQ(stat_in_seconds(nodes.c_str(), &after), 0);
    same_second = after.st_ctim.tv_sec == before.st_ctim.tv_sec && after.st_size == before.st_size &&
                  after.st_ino == before.st_ino;
    ASSERT_EQ(node_read(state.store, &n, 1), lookup_status::found);
    EXPECT_EQ(n.password(), pw);
  }
  EXPECT_TRUE(same_second) << "no two changes fell in one second";

  // And the road sends with it.
  store_state other = other_program();
  EXPECT_EQ(node_rewrite(other, 1, [](node_record& r) { return r.set_password("SAMESEC"), true; }),
            rewrite_outcome::written);
  tic_run("ONE", "first");
  EXPECT_EQ(sent_since(-1), (std::map<std::string, std::string>{{"2:201/10", "SAMESEC"}, {"2:201/20", ""}}));
}

TEST_F(KeptRun, CountersAreWrittenBackInSpansThatChangeNothingElse) {
  // Enough nodes that node 80 lies further from node 2 than a span reaches.
  for (int i = 1; i <= 80; ++i) {
    node_record n;
    n.set_address(addr_from_text("2:202/" + std::to_string(i)));
    ASSERT_NE(node_add(state.store, &n), 0);
  }
  ASSERT_EQ(node_delete(state.store, 3), 1);
  const std::string nodes = state.store.paths.nodes_dat;
  std::string expected = test::read_file(nodes);
  for (uint16_t number : {1, 2, 80}) {
    const size_t at = node_file_header::size + (number - 1u) * node_record::size + node_record::bytes_offset;
    put_u32(reinterpret_cast<uint8_t*>(&expected[at]), get_u32(reinterpret_cast<uint8_t*>(&expected[at])) + 100);
  }
  // Out of order, one twice, a deleted one, one without a record.
  ASSERT_TRUE(node_bytes_add(state.store, {80, 2, 1, 3, 2, 999}, 100));
  EXPECT_EQ(test::read_file(nodes), expected);
}

TEST(KeptCopy, IsTrustedOnlyOnceATickHasPassedSinceTheChange) {
  struct sure_case {
    const char* name;
    timespec changed, read_at;
    bool sure;
  };
  const sure_case cases[] = {
      {"read in the tick of the change", {1000, 123456789}, {1000, 123556789}, false},
      {"read 100 ms after the change", {1000, 123456789}, {1000, 223456789}, true},
      {"read before the change it saw", {1000, 123456789}, {1000, 0}, false},
      {"a whole-second time read a second later", {1000, 0}, {1001, 0}, false},
      {"a whole-second time read three seconds later", {1000, 0}, {1003, 0}, true},
      {"a whole-millisecond time read 100 ms later", {1000, 5000000}, {1000, 105000000}, false},
  };
  for (const sure_case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept_copy_sure(c.read_at, c.changed), c.sure);
  }
}

}  // namespace
}  // namespace tv

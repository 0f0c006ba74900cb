/*
 * Drives the updater from the ask for a release to the start of its installer, against a local
 * HTTPS service that answers from a table of routes. A test sets the routes, builds an updater or
 * an offer from the fixture's app, runs a step and checks the result, in places also against the
 * log of requests, which shows what the client refused to ask for. Service, routes and log outlive
 * a single test, so SetUp resets the last two, while the app and its folder are new for each test.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "fixtures.h"
#include "updates/http.h"
#include "updates/install.h"
#include "updates/minisign.h"
#include "updates/state.h"
#include "updates/updater.h"

namespace bramble::updates {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::kDownloadHost;
using testing::kForeignHost;
using testing::kHost;
using testing::read_text;
using testing::TempDir;
using testing::TestKey;
using testing::UpdateService;
using testing::write_text;

class Facility : public ::testing::Test {
 protected:
  // Each make_key runs the minisign program, so the keys are made once for the suite. The first
  // two go into the app's trust in make_app; the third signs just as well but is trusted nowhere,
  // which gives tests a valid signature by the wrong key.
  static void SetUpTestSuite() {
    keys_dir_ = new TempDir;
    key1_ = testing::make_key(keys_dir_->path, "one");
    key2_ = testing::make_key(keys_dir_->path, "two");
    stranger_ = testing::make_key(keys_dir_->path, "three");
  }
  static void TearDownTestSuite() { delete keys_dir_; }

  void SetUp() override {
    service().clear_log();
    service().set_routes(json::object());
    app_ = make_app();
  }

  static UpdateService& service() { return UpdateService::get(); }

  std::shared_ptr<UpdaterApp> make_app() {
    auto app = std::make_shared<UpdaterApp>();
    app->version = "0.7.25";
    app->trust = testing::test_trust(key1_, key2_);
    app->http = service().http();
    app->install_dirs = {dir_.path};
    return app;
  }

  // Starts from the first trusted key; choose_update_key later swaps in the key that made the
  // signature. bucket and bad end up in the query of the ask, as b=7 or as b=0 with bad=1.
  Updater updater(unsigned bucket = 7, bool bad = false, std::chrono::seconds limit = 300s) {
    return *build_updater(app_, app_->trust.key1, bucket, bad, limit);
  }

  std::vector<std::string> urls_for(const std::string& host) {
    std::vector<std::string> out;
    for (const auto& r : service().requests()) if (r.host == host) out.push_back(r.url);
    return out;
  }

  // Writes into the folder that is also the install folder, so a test that expects that folder to
  // be empty must not call it.
  std::filesystem::path package(const std::string& name, const std::string& bytes) {
    const auto p = dir_.path / name;
    write_text(p, bytes);
    return p;
  }

  static inline TempDir* keys_dir_ = nullptr;
  static inline TestKey key1_, key2_, stranger_;
  TempDir dir_;
  std::shared_ptr<UpdaterApp> app_;
};

std::string https(const std::string& host, const std::string& path) { return "https://" + host + path; }

TEST_F(Facility, AskSendsTheQueryAndReadsEveryKindOfAnswer) {
  const json offer = testing::release_record("0.7.26", https(kDownloadHost, "/p.bin"), "c2ln");
  struct Case {
    const char* name;
    json answer;
    CheckOutcome want;
  };
  // Nothing means the service answered and has no newer release, so 204 and the running version
  // 0.7.25 both give it. Failed covers error statuses and answers that cannot be used; the last
  // one fails on its size, with a padding of 1,100,000 characters.
  const Case cases[] = {
      {"no content", {{"status", 204}}, CheckOutcome::Nothing},
      {"offer", {{"json", offer}}, CheckOutcome::Offer},
      {"offer of the running version", {{"json", testing::release_record("0.7.25", "https://x/", "s")}},
       CheckOutcome::Nothing},
      {"offer with another status of success", {{"status", 203}, {"json", offer}}, CheckOutcome::Offer},
      {"server error", {{"status", 503}, {"body", "busy"}}, CheckOutcome::Failed},
      {"not found", {{"status", 404}}, CheckOutcome::Failed},
      {"bad JSON", {{"body", "{\"version\":"}}, CheckOutcome::Failed},
      {"no package for this platform", {{"json", {{"version", "0.7.26"}, {"platforms", json::object()}}}},
       CheckOutcome::Failed},
      {"record too large", {{"json", {{"version", "0.7.26"}, {"pad", std::string(1100000, 'x')}}}},
       CheckOutcome::Failed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service().set_routes({{std::string(kHost) + "/api/update", c.answer}});
    CheckResult got = update_check(updater());
    EXPECT_EQ(got.outcome, c.want);
    EXPECT_EQ(got.offer.has_value(), c.want == CheckOutcome::Offer);
    if (got.offer) {
      EXPECT_EQ(got.offer->version(), "0.7.26");
      EXPECT_EQ(got.offer->record, offer);
    }
  }
  EXPECT_EQ(urls_for(kHost).front(), "/api/update?c=stable&t=linux&a=x86_64&v=0.7.25&b=7");

  service().clear_log();
  service().set_routes({{std::string(kHost) + "/api/update", {{"status", 204}}}});
  (void)update_check(updater(0, true));
  // Comparing the full list also proves that one check makes one request, which is why the log was
  // cleared first.
  EXPECT_EQ(urls_for(kHost), std::vector<std::string>{"/api/update?c=stable&t=linux&a=x86_64&v=0.7.25&b=0&bad=1"});
}

TEST_F(Facility, DeeplyNestedAnswerIsRefused) {
  const json offer = testing::release_record("0.7.26", https(kDownloadHost, "/p.bin"), "c2ln");
  // 64 levels is the deepest answer accepted. For depth 64 the body gets 63 opening and 63 closing
  // brackets inside the record, which is itself the first level; depth 65 adds one pair and is
  // refused.
  for (std::size_t depth : {63u, 64u, 65u, 100000u}) {
    SCOPED_TRACE(depth);
    // The record is one level; `extra` holds the rest. 100 000 levels are
    // well within the answer's size cap.
    std::string body = offer.dump();
    body.pop_back();
    body += R"(,"extra":)" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
    service().set_routes({{std::string(kHost) + "/api/update", {{"body", body}}}});
    CheckResult got = update_check(updater());
    EXPECT_EQ(got.outcome, depth <= 64 ? CheckOutcome::Offer : CheckOutcome::Failed);
    EXPECT_EQ(got.offer.has_value(), depth <= 64);
  }
}

TEST_F(Facility, RedirectsFollowAtMostFourHopsBetweenAllowedHosts) {
  auto hop = [](const std::string& to) { return json{{"status", 302}, {"headers", {{"location", to}}}}; };
  const std::string dl = kDownloadHost;
  service().set_routes({
      {dl + "/r1", hop("/r2")},  // a relative target stays on its host
      {dl + "/r2", hop(https(kHost, "/r3"))},
      {std::string(kHost) + "/r3", hop(https(dl, "/r4"))},
      {dl + "/r4", hop(https(dl, "/end"))},
      {dl + "/r0", hop(https(dl, "/r1"))},
      {dl + "/end", {{"body", "arrived"}}},
      {dl + "/away", hop(https(kForeignHost, "/end"))},
      {dl + "/plain", hop("http://" + dl + "/end")},
      {dl + "/port", hop(https(dl + ":8443", "/end"))},
      {std::string(kForeignHost) + "/end", {{"body", "should never be asked"}}},
  });
  struct Case {
    const char* start;
    long status;
    std::size_t requested;
  };
  // From /r1 the client asks for r1, r2, r3, r4 and end: four redirects, five requests. /r0 begins
  // one step earlier, so its five requests stop at /r4, whose redirect would be the fifth. The
  // other three are refused at the first hop, for the host, the scheme and the port.
  const Case cases[] = {
      {"/r1", 200, 5},    // four redirects
      {"/r0", 302, 5},    // the fifth is refused
      {"/away", 302, 1},  // a foreign host
      {"/plain", 302, 1},
      {"/port", 302, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    std::string body;
    HttpRequest req;
    req.url = https(dl, c.start);
    req.max_body = 1000;
    req.follow = [&](std::string_view target, std::span<const std::string> chain) {
      return update_redirect_policy(target, chain, app_->trust.hosts);
    };
    req.sink = [&](std::string_view piece) {
      body.append(piece);
      return true;
    };
    auto got = http_get(app_->http, req);
    // A refused redirect is no error here: the 302 itself comes back as the answer, and its status
    // and empty body are checked below.
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->status, c.status);
    EXPECT_EQ(got->requested.size(), c.requested);
    EXPECT_EQ(body, c.status == 200 ? "arrived" : "");
  }
  // The foreign host has a route, a certificate name and a connection entry, so it would have
  // answered; an empty list means the client never asked.
  EXPECT_TRUE(urls_for(kForeignHost).empty());
  // An offer whose refused redirect is its answer is a failed ask.
  service().set_routes({{std::string(kHost) + "/api/update", hop(https(kForeignHost, "/api/update"))}});
  EXPECT_EQ(update_check(updater()).outcome, CheckOutcome::Failed);
}

TEST_F(Facility, SlowOrOversizedAnswersFail) {
  service().set_routes({
      {std::string(kDownloadHost) + "/silent", {{"stall_ms", 8000}, {"body", "late"}}},
      {std::string(kDownloadHost) + "/drip", {{"drip_ms", 100}}},
      {std::string(kDownloadHost) + "/big", {{"body", std::string(5000, 'b')}}},
  });
  struct Case {
    const char* path;
    std::chrono::milliseconds total;
    std::chrono::milliseconds stall;
    std::size_t cap;
    const char* error;
  };
  // In each case one limit is within reach and the others are not: /silent waits 8 s against a
  // stall limit of 1 s but a total of 20 s, and /big sends 5000 bytes against a cap of 4999.
  const Case cases[] = {
      {"/silent", 20s, 1s, 1000, "no data for too long"},
      // Data keeps coming, each byte well within the stall limit, past the total limit.
      {"/drip", 1500ms, 1s, 1000, "Operation timed out"},
      {"/big", 20s, 60s, 4999, "answer too large"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpOptions options = app_->http;
    options.stall_limit = c.stall;
    HttpRequest req;
    req.url = https(kDownloadHost, c.path);
    req.total_limit = c.total;
    req.max_body = c.cap;
    req.sink = [](std::string_view) { return true; };
    auto got = http_get(options, req);
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().starts_with(c.error)) << got.error();
  }
}

TEST_F(Facility, RefusesServersOutsideTheTrustStore) {
  // Without the test CA the system store knows nothing of the service.
  service().set_routes({{std::string(kHost) + "/api/update", {{"status", 204}}}});
  app_->http.ca_file.clear();
  // The route would give Nothing, so Failed can only come from the connection being refused.
  EXPECT_EQ(update_check(updater()).outcome, CheckOutcome::Failed);
}

TEST_F(Facility, VerifiesEdAndPrehashedSignaturesWithTheSignedVersion) {
  const std::string bytes = "#!/bin/sh\necho installer\n" + std::string(3000, 'p');
  const auto file = package("p.bin", bytes);
  const std::span<const std::uint8_t> good(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  std::string tampered = bytes;
  // Index 40 lies in the padding after the 25 bytes of script, so one p becomes a q and the length
  // stays the same.
  tampered[40] ^= 1;
  const auto tampered_file = package("t.bin", tampered);
  const std::span<const std::uint8_t> bad(reinterpret_cast<const std::uint8_t*>(tampered.data()), tampered.size());

  struct Case {
    const char* name;
    bool legacy;
    std::string comment;
    const TestKey* signer;
    bool ok;
  };
  // The version that counts is the one inside the signed comment: 0.7.26 is demanded, v0.7.26 is
  // taken as equal, and 0.7.25 or no version is refused even with a good signature. The last case
  // is signed correctly, but by a key other than the one checked.
  const Case cases[] = {
      {"prehashed", false, "timestamp:1\tfile:p.bin\tversion:0.7.26", &key1_, true},
      {"legacy", true, "timestamp:1\tfile:p.bin\tversion:0.7.26", &key1_, true},
      {"v before the number", false, "version:v0.7.26", &key1_, true},
      {"another version", false, "version:0.7.25", &key1_, false},
      {"no version", true, "timestamp:1\tfile:p.bin", &key1_, false},
      {"another key", false, "version:0.7.26", &stranger_, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sig = testing::sign_file(*c.signer, file, c.comment, c.legacy);
    EXPECT_EQ(verify_minisign(key1_.text, sig, "0.7.26", good).ok(), c.ok);
    EXPECT_EQ(verify_minisign_file(key1_.text, sig, "0.7.26", file).ok(), c.ok);
    EXPECT_FALSE(verify_minisign(key1_.text, sig, "0.7.26", bad));
    EXPECT_FALSE(verify_minisign_file(key1_.text, sig, "0.7.26", tampered_file));
  }

  // A trusted comment changed after signing breaks the global signature.
  const std::string sig = testing::sign_file(key1_, file, "version:0.7.26");
  auto sig_file = decode_base64_strict(sig);
  std::string text(sig_file->begin(), sig_file->end());
  // Old and new text are both 14 characters. The call then asks for 0.7.27, so the version matches
  // and only the signature over the comment is left to refuse it.
  text.replace(text.find("version:0.7.26"), 14, "version:0.7.27");
  EXPECT_FALSE(verify_minisign(key1_.text, testing::base64_of(text), "0.7.27", good));
}

TEST_F(Facility, KeyIsChosenBySignatureKeyIdAndHostIsCheckedFirst) {
  const auto file = package("p.bin", "package");
  const std::string by1 = testing::sign_file(key1_, file, "version:0.7.26");
  const std::string by2 = testing::sign_file(key2_, file, "version:0.7.26", true);
  const std::string by3 = testing::sign_file(stranger_, file, "version:0.7.26");
  struct Case {
    const char* name;
    std::string url;
    std::string signature;
    const std::string* key;  // none: no offer
  };
  const Case cases[] = {
      {"key 1", https(kDownloadHost, "/p.bin"), by1, &key1_.text},
      {"key 2", https(kDownloadHost, "/p.bin"), by2, &key2_.text},
      {"unknown key", https(kDownloadHost, "/p.bin"), by3, nullptr},
      {"foreign host", https(kForeignHost, "/p.bin"), by1, nullptr},
      {"plain http", "http://" + std::string(kDownloadHost) + "/p.bin", by1, nullptr},
      {"signature not base64", https(kDownloadHost, "/p.bin"), "%%%", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // rebuild_offer accepts these records as they are, bad hosts and bad signatures included; the
    // refusal has to come from choose_update_key.
    auto offer = rebuild_offer(updater(), testing::release_record("0.7.26", c.url, c.signature));
    ASSERT_TRUE(offer);
    auto chosen = choose_update_key(app_, *offer, 7);
    ASSERT_EQ(chosen.has_value(), c.key != nullptr);
    if (chosen) {
      EXPECT_EQ(chosen->updater.key_text, *c.key);
      EXPECT_EQ(chosen->record, offer->record);
      EXPECT_TRUE(verify_update_file(*chosen, file)) << c.name;
    }
  }
}

TEST_F(Facility, DownloadStreamsThePackageAndRefusesOversizedOnes) {
  const std::string bytes(300000, 'q');
  const auto served = package("served.bin", bytes);
  service().set_routes({
      {std::string(kDownloadHost) + "/p.bin", {{"file", served.string()}}},
      {std::string(kDownloadHost) + "/gone.bin", {{"status", 500}}},
      // Announces one byte more than any package may have.
      {std::string(kDownloadHost) + "/huge.bin", {{"headers", {{"content-length", std::to_string(kMaxPackageBytes + 1)}}},
                                                  {"body", "x"}}},
  });
  const std::string sig = testing::sign_file(key1_, served, "version:0.7.26");
  auto offer = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/p.bin"), sig));
  const auto into = dir_.path / "update.pkg.tmp";
  ASSERT_TRUE(update_download(*offer, into));
  EXPECT_EQ(read_text(into), bytes);
  EXPECT_TRUE(verify_update_file(*offer, into));

  auto gone = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/gone.bin"), sig));
  EXPECT_FALSE(update_download(*gone, into));
  auto huge = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/huge.bin"), sig));
  auto refused = update_download(*huge, into);
  ASSERT_FALSE(refused);
  // The body is a single byte, so the announced length alone must have caused this.
  EXPECT_EQ(refused.error(), "answer too large");
}

TEST_F(Facility, DownloadThatCannotBeWrittenFailsAndKeepsNoDescriptor) {
  const auto served = package("served.bin", std::string(100000, 'q'));
  service().set_routes({{std::string(kDownloadHost) + "/p.bin", {{"file", served.string()}}}});
  auto offer = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/p.bin"), "s"));
  // The directory listing itself uses a descriptor while it is read, but it does so in both counts
  // and cancels out.
  auto open_descriptors = [] {
    return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
  };
  const auto before = open_descriptors();
  // Every write fails on this device, and so does syncing it.
  auto got = update_download(*offer, "/dev/full");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error(), "package file cannot be written");
  EXPECT_EQ(open_descriptors(), before);
}

TEST_F(Facility, QuietInstallStartsADetachedPrivateCopyThenEndsTheProgram) {
  // A descriptor of ours without close-on-exec, like a listening socket.
  int ours[2];
  ASSERT_EQ(::pipe(ours), 0);
  const auto record = dir_.path / "installer-ran";
  // The script reports, in the order read back below, its argument count and arguments, the mode
  // and folder of its own file, its process and session ids, and whether the pipe's descriptor
  // reached it. It writes to a .tmp name and then renames, so the wait below cannot find a half
  // written report.
  const std::string script = "#!/bin/sh\n"
                             "{ printf '%s\\n' \"$#\" \"$@\"; stat -c %a \"$0\"; dirname \"$0\";"
                             " cut -d' ' -f1,6 /proc/$$/stat; [ -e /proc/$$/fd/" + std::to_string(ours[0]) +
                             " ] && echo inherited || echo closed; } > '" +
                             record.string() + ".tmp'\nmv '" + record.string() + ".tmp' '" + record.string() + "'\n";
  // The first folder cannot take the copy; the next one is used.
  app_->install_dirs = {dir_.path / "missing", dir_.path};
  const auto file = package("installer.bin", script);
  const std::string sig = testing::sign_file(key1_, file, "version:0.7.26");
  auto offer = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/i"), sig));

  std::vector<std::string> calls;
  // These hooks are set after the offer was built and must still be called, so the offer has to
  // reach this same app object. Replacing end_program also keeps the test process alive.
  app_->before_exit = [&] { calls.push_back("before exit"); };
  app_->end_program = [&] { calls.push_back("end"); };
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(script.data()), script.size());
  ASSERT_TRUE(update_install(*offer, bytes));
  EXPECT_EQ(calls, (std::vector<std::string>{"before exit", "end"}));

  // The installer is detached, so there is no child to wait for; the loop polls for its report up
  // to 200 times at 25 ms, about 5 s.
  for (int i = 0; i < 200 && !std::filesystem::exists(record); ++i) std::this_thread::sleep_for(25ms);
  std::istringstream ran(read_text(record));
  std::string count, arg, mode, folder, pid, session, descriptor;
  ran >> count >> arg >> mode >> folder >> pid >> session >> descriptor;
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, "--quiet");
  EXPECT_EQ(mode, "700");
  EXPECT_EQ(folder, dir_.path.string());
  EXPECT_EQ(pid, session) << "the installer leads a session of its own";
  EXPECT_EQ(descriptor, "closed");
  ::close(ours[0]);
  ::close(ours[1]);
}

TEST_F(Facility, InstallerThatCannotStartLeavesNothingAndKeepsTheProgram) {
  // The literal is split because \x7fE would be read as one longer hex escape. The bytes begin
  // like an ELF program without being one, so the start fails.
  const std::string junk = "\x7f" "ELF not really";
  auto offer = rebuild_offer(updater(), testing::release_record("0.7.26", https(kDownloadHost, "/i"), "s"));
  bool ended = false;
  app_->end_program = [&] { ended = true; };
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size());
  EXPECT_FALSE(update_install(*offer, bytes));
  EXPECT_FALSE(ended);
  // This is the only install folder and the test put nothing in it, so a file here would be a
  // leftover copy of the installer.
  EXPECT_TRUE(std::filesystem::is_empty(dir_.path));
}

}  // namespace
}  // namespace bramble::updates

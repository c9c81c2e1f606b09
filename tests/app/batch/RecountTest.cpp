/*
 * Tests the recount flow of CaptureViewModel against a fake inventory service: printings are filed
 * into destination bins, the plan is previewed as a dry run, and the commit is sent and then
 * polled until the service reports it saved. The tests also cover the records that keep recounted
 * cards from being sent again: ImportIntentStore before the replacement goes out, and the ledger
 * once it is done, across failures, full disks and restarts. Most tests call planRecount() and
 * then previewReplace() before commitReplace(), because a commit without a current preview is
 * refused.
 */
#include "InventoryFixture.h"

#include "BatchTestKit.h"
#include "app/batch/ImportTexts.h"
#include "core/records/ImportIntentStore.h"
#include "core/records/ImportLedgerStore.h"
#include "platform/FakeFileLayer.h"
#include "support/WaitFor.h"
#include "support/CaptureViewModelTestAccess.h"

#include <QFile>
#include <QTest>

#include <algorithm>
#include <functional>

namespace vantry {
namespace {


using Endpoint = test::FakeInventoryService::Endpoint;

class RecountTest : public test::InventoryFixture {
protected:
    // A shared pointer, so the tests that imitate a new process can replace the model with another
    // makeModel() while older handles stay valid.
    std::shared_ptr<CaptureViewModel> model = makeModel();

    // Cards 1, 1 (a second copy), 2 and one needing review; 1 and 2 filed into "A1 new".
    void planRecount()
    {
        // Three rows come from these markers; the copy pushed below makes four, the row count the
        // tests expect while a recount is still uncommitted.
        ingestMarkers(*model, {1, 2, 91});
        // A second physical copy of card 1 (its own scan, same printing).
        auto rows = model->rows();
        // The copy keeps row 0's printing but gets its own id and hashes, so the tally counts
        // card-1 twice: 3 cards in "A1 new" over 2 printings.
        auto copy = rows[0];
        copy.id = QUuid::createUuid();
        copy.contentHash = QStringLiteral("copy-hash");
        copy.scanIdentityHash = QStringLiteral("copy-identity");
        rows.push_back(copy);
        test::testAccess(*model).setRows(rows);
        // "A1" is the bin being replaced, the one later results name after the arrow.
        test::testAccess(*model).setReplaceBinsText("A1");
        model->selectAllPrintings();
        // The padding is trimmed: the bin map holds "A1 new". The row that needs review has no
        // printing selected here, so it is in no group.
        model->assignSelectedPrintings("  A1 new ");
    }
};

TEST_F(RecountTest, SelectionAndAssignment)
{
    planRecount();
    // Assigning clears the selection, so the next assignment starts from nothing selected.
    EXPECT_TRUE(model->recount()->selectedPrintings().isEmpty());
    EXPECT_EQ(model->recount()->binByPrinting(),
              (CaptureViewModel::BinMap{{"card-1:nonfoil", "A1 new"}, {"card-2:nonfoil", "A1 new"}}));
    // Card-1 twice and card-2 once give 3 in "A1 new"; the review row is counted neither there nor
    // as unassigned.
    EXPECT_EQ(model->replaceTally(), (ScanReplaceTally::Result{{{"A1 new", 3}}, 0}));

    model->toggleSelectedPrinting("card-2:nonfoil");
    // A bin that trims to empty is ignored and leaves the selection as it was, so "B2" below still
    // applies to card-2.
    model->assignSelectedPrintings("   ");
    EXPECT_EQ(model->recount()->selectedPrintings(), QSet<QString>{"card-2:nonfoil"}); // a blank bin changes nothing
    model->assignSelectedPrintings("B2");
    // Moving card-2 alone splits the tally: the two copies of card-1 stay in "A1 new" (2) and
    // card-2 goes to "B2" (1).
    EXPECT_EQ(model->replaceTally(), (ScanReplaceTally::Result{{{"A1 new", 2}, {"B2", 1}}, 0}));
    model->toggleSelectedPrinting("x");
    // A second toggle removes what the first added, even for a key that matches no row.
    model->toggleSelectedPrinting("x");
    EXPECT_TRUE(model->recount()->selectedPrintings().isEmpty());
    model->clearAllAssignments();
    EXPECT_TRUE(model->recount()->binByPrinting().empty());
    // With the map empty, all 3 recounted cards count as unassigned.
    EXPECT_EQ(model->replaceTally().unassigned, 3);
}

TEST_F(RecountTest, PreviewThenCommitPollsUntilSavedAndRecordsOnlyThePreviewedRows)
{
    planRecount();
    // The preview stores the service's session id and raises the confirmation; the service records
    // it as a dry run.
    test::waitFor(model->previewReplace());
    ASSERT_EQ(model->recount()->replaceSessionId(), QString("sess-1"));
    ASSERT_TRUE(model->recount()->pendingPreview());
    EXPECT_TRUE(model->recount()->showReplaceConfirm());
    EXPECT_EQ(model->statusMessage(), "Recount preview: 3 new, 2 to retire.");
    EXPECT_TRUE(service.lastSession().replacements.at(0).dryRun);

    // The fake reports "committing" for two polls and then "saved": three GETs after the POST,
    // with a 1.5 s sleep between polls and none after the last.
    service.committingPolls = 2;
    test::waitFor(model->commitReplace());

    // The first five session lines come before the commit and are skipped.
    EXPECT_EQ(sessionLines().mid(5), QStringList({"POST /scan-sessions/sess-1/import-replace?workspaceId=ws-1",
                                                  "GET /scan-sessions/sess-1?workspaceId=ws-1",
                                                  "GET /scan-sessions/sess-1?workspaceId=ws-1",
                                                  "GET /scan-sessions/sess-1?workspaceId=ws-1"}));
    EXPECT_EQ(*sleeps, (std::vector<std::chrono::nanoseconds>(2, std::chrono::nanoseconds(1'500'000'000))));
    // The commit's figures (2 new, 4 retired) replace the preview's (3 new, 2 to retire) in every
    // message.
    EXPECT_EQ(model->statusMessage(), "Recount done: 2 new, 4 retired \u2192 A1.");
    EXPECT_EQ(model->toast(), QString("Recount: 2 added \u00B7 4 retired \u2192 A1"));
    EXPECT_EQ(model->recount()->lastRecountResult(), (CaptureViewModel::LastRecountResult{{"A1"}, 2, 4}));
    EXPECT_EQ(model->lastImportedSession(), QString("sess-1"));
    // The card that needed review was not part of the recount: it stays, unrecorded.
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_FALSE(model->rows()[0].chosen);
    EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
    EXPECT_TRUE(model->recount()->binByPrinting().empty());
    // A finished commit clears the plan and the session, so the next recount starts from a new
    // preview.
    EXPECT_FALSE(model->recount()->replaceSessionId());
    EXPECT_FALSE(model->isWorking());
}

TEST_F(RecountTest, ACommitRefusesAPlanThatChangedSinceThePreview)
{
    planRecount();
    test::waitFor(model->previewReplace());

    // A scan arrives, confirmed, of a printing already in the plan: more copies than previewed.
    recognizer->answer = [](int, ScanFinish finish) { return test::MarkerRecognizer::defaultAnswer(2, finish); };
    test::writeMarkedScan(scan("05.png"), 95);
    test::waitFor(model->ingest({{5, scan("05.png"), {}}},
                                IngestOptions{.append = true, .showProgress = true, .autoImport = false}));
    ASSERT_EQ(model->rows().size(), 5u);
    const auto requests = service.journal().size();
    // The commit compares the plan with the preview before sending: the journal does not grow and
    // nothing is recorded.
    test::waitFor(model->commitReplace());
    EXPECT_EQ(model->importError(), QString("The recount is no longer valid \u2014 rebuild it."));
    EXPECT_EQ(service.journal().size(), requests);
    EXPECT_TRUE(ledgerKeys().empty());
    EXPECT_EQ(model->rows().size(), 5u);
    EXPECT_FALSE(model->isWorking());

    // Edits that drop the preview leave nothing to commit.
    test::testAccess(*model).setReplaceBinsText("A1, A2");
    test::waitFor(model->commitReplace());
    EXPECT_EQ(model->importError(), QString("Preview the recount before committing."));
}

TEST_F(RecountTest, UnconfirmingARowDropsThePreviewAndKeepsTheRowOutOfTheRecount)
{
    planRecount();
    test::waitFor(model->previewReplace());
    ASSERT_TRUE(model->recount()->pendingPreview());

    const QUuid card2 = model->rows()[1].id;
    // Unconfirming a planned row drops both the preview and its session, so the commit right after
    // has nothing to send.
    model->unconfirm(card2);
    EXPECT_FALSE(model->recount()->pendingPreview());
    EXPECT_FALSE(model->recount()->replaceSessionId());
    test::waitFor(model->commitReplace());
    EXPECT_EQ(model->importError(), QString("Preview the recount before committing."));
    EXPECT_TRUE(ledgerKeys().empty());

    // A fresh preview plans the confirmed rows only, and the commit records only them.
    test::waitFor(model->previewReplace());
    ASSERT_TRUE(model->recount()->pendingPreview());
    test::waitFor(model->commitReplace());
    // Only card-1 and its copy were planned this time, so the ledger holds 4 keys instead of 6;
    // card-2 stays in the batch with the review row.
    EXPECT_EQ(ledgerKeys().size(), 2u * 2);
    ASSERT_EQ(model->rows().size(), 2u);
    for (const auto& row : model->rows())
        EXPECT_FALSE(row.chosen);
    EXPECT_TRUE(std::any_of(model->rows().begin(), model->rows().end(), [&](const auto& row) { return row.id == card2; }));
}

TEST_F(RecountTest, ATimedOutCommitResumesPollingInsteadOfSendingTheReplacementAgain)
{
    planRecount();
    test::waitFor(model->previewReplace());
    // More "committing" answers than the commit is allowed to poll: it gives up after 80 polls
    // with 79 sleeps between them, and the outcome is unknown.
    service.committingPolls = 1000;
    test::waitFor(model->commitReplace());
    EXPECT_EQ(model->statusMessage(), "Recount commit failed \u2014 see the red banner.");
    EXPECT_TRUE(model->importError()->startsWith("recount is still processing"));
    EXPECT_EQ(model->importErrorTitle(), "Recount outcome unknown");
    EXPECT_EQ(service.calls(Endpoint::importReplace), 2); // preview and commit
    EXPECT_EQ(service.calls(Endpoint::poll), 80);
    EXPECT_EQ(sleeps->size(), 79u);
    EXPECT_TRUE(ledgerKeys().empty());
    // An unknown outcome records nothing and keeps all 4 rows, so none of them count as imported
    // yet.
    EXPECT_EQ(model->rows().size(), 4u);
    const QStringList failed = trace.lines(TraceTopic::recount);
    ASSERT_EQ(failed.size(), 1);
    EXPECT_TRUE(failed[0].startsWith("[recount] COMMIT FAILED: recount is still processing"));

    service.committingPolls = 0;
    // A second commit resumes polling the same session rather than posting again: importReplace
    // stays at 2, and the saved answer then records and removes the rows.
    test::waitFor(model->commitReplace());
    EXPECT_EQ(service.calls(Endpoint::importReplace), 2);
    EXPECT_EQ(model->recount()->lastRecountResult(), (CaptureViewModel::LastRecountResult{{"A1"}, 2, 4}));
    EXPECT_EQ(model->rows().size(), 1u);
}

TEST_F(RecountTest, ACommitOfUnknownOutcomeBlocksANewPreviewAndIsFollowedEvenAfterThePlanChanged)
{
    planRecount();
    test::waitFor(model->previewReplace());
    service.committingPolls = 1000;
    test::waitFor(model->commitReplace());
    // The session of an unknown commit stays pending until the service settles it, whatever later
    // edits do to the plan.
    ASSERT_EQ(model->recount()->pendingRecountCommit(), QString("sess-1"));
    EXPECT_TRUE(model->importError()->contains("may still complete"));

    // A new session now could replace the bins a second time.
    test::testAccess(*model).setReplaceBinsText("A1 A2");
    test::waitFor(model->previewReplace());
    // The new preview is refused before anything is sent, so the service sees no third
    // replacement.
    EXPECT_EQ(service.calls(Endpoint::importReplace), 2);
    EXPECT_EQ(model->importError(), QString("The last recount may still complete. Check it before a new preview."));

    // Following it sends nothing again and records the rows that were sent.
    service.committingPolls = 0;
    // Following the pending commit uses the rows that were sent, not the changed plan, and clears
    // the pending session.
    test::waitFor(model->commitReplace());
    EXPECT_EQ(service.calls(Endpoint::importReplace), 2);
    EXPECT_FALSE(model->recount()->pendingRecountCommit());
    EXPECT_EQ(model->recount()->lastRecountResult(), (CaptureViewModel::LastRecountResult{{"A1"}, 2, 4}));
    EXPECT_EQ(model->rows().size(), 1u);
}

TEST_F(RecountTest, ARecountSavedWithoutItsFiguresRecordsTheRowsAndSaysTheFiguresAreUnknown)
{
    planRecount();
    test::waitFor(model->previewReplace());
    ScanSessionPoll committing;
    committing.status = "committing";
    ScanSessionPoll saved;
    saved.status = "saved"; // no commitResult
    // A scripted poll sequence: one "committing", then "saved" with no figures.
    service.pollScript = {committing, saved};
    test::waitFor(model->commitReplace());

    // The replacement happened: nothing stays pending, the rows are recorded and leave.
    EXPECT_FALSE(model->importError()) << model->importError()->toStdString();
    EXPECT_FALSE(model->recount()->pendingRecountCommit());
    EXPECT_EQ(model->lastImportedSession(), QString("sess-1"));
    EXPECT_EQ(model->statusMessage(), "Recount done: figures unknown \u2192 A1 new. The service saved it without "
                                      "reporting what it added and retired.");
    EXPECT_EQ(model->toast(), QString("Recount: figures unknown \u2192 A1 new"));
    // Without figures, both counts are 0 and the result's last field says they are unknown; the
    // bin shown is "A1 new" here, where a result with figures names "A1".
    EXPECT_EQ(model->recount()->lastRecountResult(), (CaptureViewModel::LastRecountResult{{"A1 new"}, 0, 0, false}));
    EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
    ASSERT_EQ(model->rows().size(), 1u);
    EXPECT_FALSE(model->rows()[0].chosen);
    EXPECT_EQ(trace.lines(TraceTopic::recount), QStringList{"[recount] SAVED WITHOUT FIGURES: scan session sess-1"});

    // The next recount can be previewed.
    ingestMarkers(*model, {3});
    model->selectAllPrintings();
    model->assignSelectedPrintings("A2");
    test::waitFor(model->previewReplace());
    EXPECT_TRUE(model->recount()->pendingPreview());
    EXPECT_EQ(service.calls(Endpoint::importReplace), 3);
}

TEST_F(RecountTest, ARefusedCommitSaysNothingWasReplacedAndKeepsThePlan)
{
    planRecount();
    test::waitFor(model->previewReplace());
    // The second replacement call, the commit after the preview, is refused with 423: the one
    // refusal that proves nothing was replaced.
    service.failCall(Endpoint::importReplace, 2, 423, "bin locked");
    test::waitFor(model->commitReplace());
    EXPECT_TRUE(model->importError()->endsWith("Nothing was replaced; the plan is kept."));
    EXPECT_EQ(model->importErrorTitle(), "Recount failed");
    EXPECT_FALSE(model->recount()->pendingRecountCommit());
    // The plan's two assignments and all 4 rows are kept for a retry.
    EXPECT_EQ(model->recount()->binByPrinting().size(), 2u);
    EXPECT_EQ(model->rows().size(), 4u);
}

TEST_F(RecountTest, BlockedPreviews)
{
    ingestMarkers(*model, {1});
    test::testAccess(*model).setReplaceBinsText("A1");
    // A bin to replace without any assigned group is blocked before a request is made.
    test::waitFor(model->previewReplace());
    EXPECT_EQ(model->importError(), QString("Enter a bin to replace and assign each group a destination bin."));
    EXPECT_EQ(model->importErrorTitle(), "Recount blocked");
    EXPECT_EQ(model->statusMessage(), "Recount blocked \u2014 see banner.");

    model->selectAllPrintings();
    model->assignSelectedPrintings("B");
    // With no workspace set and none the service can offer, the preview is blocked without a
    // session.
    setWorkspace("");
    service.workspaces.clear();
    test::waitFor(model->previewReplace());
    EXPECT_EQ(model->statusMessage(), "Recount blocked \u2014 no workspace (see banner).");
    EXPECT_FALSE(model->isWorking());
    EXPECT_FALSE(model->recount()->replaceSessionId());

    setWorkspace("ws-1");
    // The first replacement call fails with 500, so the preview fails before it is sent and keeps
    // the plan; the trace gets one line for it.
    service.failCall(Endpoint::importReplace, 1, 500, "nope");
    test::waitFor(model->previewReplace());
    EXPECT_EQ(model->statusMessage(),
              "Recount preview failed \u2014 the inventory service failed; the plan is kept (see banner).");
    EXPECT_TRUE(model->importError()->startsWith("The Vantry inventory service failed before the recount preview was "
                                                 "sent. The inventory was not changed, and the recount plan is kept. "
                                                 "Try again in a moment.\n\nThe server returned an error."))
        << model->importError()->toStdString();
    EXPECT_FALSE(model->recount()->pendingPreview());
    EXPECT_EQ(trace.lines(TraceTopic::recount).size(), 1);
}

// A recount puts cards in the inventory as an import does, and is recorded as surely: its scans
// are in the import record before the replacement goes out, and in the ledger before it is done.
class RecountRecordTest : public RecountTest {
protected:
    // Replacements the service carried out (not dry runs).
    int replacementsApplied() const
    {
        // Counts, over every session the fake stored, the replacements that were not dry runs;
        // each commit that reached the service adds one.
        int n = 0;
        for (const auto& [id, session] : service.sessions)
            for (const ScanReplaceRequest& request : session.replacements)
                n += request.dryRun ? 0 : 1;
        return n;
    }

    // While this holds a FakeFileLayer set to fail writes, the stores' files cannot be written;
    // resetting it gives room again.
    std::unique_ptr<FakeFileLayer> fullDisk;
};

TEST_F(RecountRecordTest, ADiskThatCannotTakeTheRecordStopsTheReplacementBeforeItIsSent)
{
    planRecount();
    test::waitFor(model->previewReplace());
    fullDisk = std::make_unique<FakeFileLayer>();
    // Every write fails from the first on, so the import record cannot be written before the
    // replacement.
    fullDisk->failWritesAfter(0);
    test::waitFor(model->commitReplace());
    // The commit stops before sending, so the service has seen only the preview.
    EXPECT_EQ(service.calls(Endpoint::importReplace), 1); // the preview only
    EXPECT_EQ(model->importErrorTitle(), "Recount blocked");
    EXPECT_TRUE(model->importError()->startsWith(
        "Nothing was replaced: the record of imported scans cannot be written"));
    EXPECT_EQ(model->statusMessage(), "Recount blocked \u2014 see banner.");
    EXPECT_EQ(model->rows().size(), 4u);
    EXPECT_FALSE(model->isWorking());

    // Room again: the same preview commits.
    fullDisk.reset();
    test::waitFor(model->commitReplace());
    EXPECT_EQ(replacementsApplied(), 1);
    EXPECT_EQ(model->recount()->lastRecountResult(), (CaptureViewModel::LastRecountResult{{"A1"}, 2, 4}));
    EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
    // Once the ledger holds the recounted scans, the import record keeps no intent for them.
    EXPECT_TRUE(ImportIntentStore::instance().intents().empty());
}

TEST_F(RecountRecordTest, ARecountSavedOnAFullDiskIsNotCalledDoneAndItsCardsNeverComeBack)
{
    planRecount();
    test::waitFor(model->previewReplace());
    // The disk fills only when the service takes the real replacement, so the model's writes after
    // the commit fail while the record written before it stands.
    service.storeReplacement = [this](auto&, const ScanReplaceRequest& request, auto&) -> std::optional<QString> {
        if (!request.dryRun) {
            fullDisk = std::make_unique<FakeFileLayer>();
            fullDisk->failWritesAfter(0);
        }
        return std::nullopt;
    };
    test::waitFor(model->commitReplace());
    EXPECT_EQ(model->importErrorTitle(), "Recount saved, but not recorded");
    EXPECT_TRUE(model->importError()->startsWith("Your recount is saved in the inventory (scan session sess-1 \u2192 "
                                                 "A1), but the record of imported scans could not be saved"))
        << model->importError()->toStdString();
    EXPECT_EQ(model->statusMessage(),
              "Recount saved \u2014 the record of imported scans could not be saved (see banner).");
    // Saved but not recorded gets no result and no toast: the recount is not reported as done.
    EXPECT_FALSE(model->recount()->lastRecountResult());
    EXPECT_FALSE(model->toast());
    ASSERT_EQ(model->rows().size(), 1u); // the card that needed review
    EXPECT_TRUE(ledgerKeys().empty());

    // Still full after a restart: the import record keeps the recounted cards out.
    EXPECT_EQ(offeredAfterRestart(), 0);
    // Room again: the retry puts them into the ledger.
    fullDisk.reset();
    // The record's retry runs on the test scheduler; advancing by its interval and then having
    // room lets it write the ledger and drain the intents.
    scheduler.advance(ImportIntentStore::retryInterval);
    ASSERT_TRUE(QTest::qWaitFor([] { return ImportIntentStore::instance().intents().empty(); }, 5000));
    EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
    EXPECT_EQ(offeredAfterRestart(), 0);
    EXPECT_EQ(replacementsApplied(), 1);
}

TEST_F(RecountRecordTest, AProcessThatDiesOnceTheServiceCommittedLeavesItsCardsHeldOrSettled)
{
    // Once with the service's record saying saved, once with it saying committing; each pass uses
    // its own folder.
    for (const bool serviceSaysSaved : {true, false}) {
        SCOPED_TRACE(serviceSaysSaved ? "the service's record says saved" : "the service's record says nothing yet");
        folder = home.file(serviceSaysSaved ? "saved" : "committing");
        model = makeModel();
        planRecount();
        test::waitFor(model->previewReplace());
        // Delaying the reply keeps the commit in flight after the service has handled it, which is
        // where this process is taken to die.
        service.delayMs[Endpoint::importReplace] = 1500;
        const int replaced = service.calls(Endpoint::importReplace);
        auto running = model->commitReplace();
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.calls(Endpoint::importReplace) > replaced; }, 5000));

        // The process dies here; the next one asks the service, and never offers the cards again.
        service.committingPolls = serviceSaysSaved ? 0 : 1000;
        // New stores and a new model stand for the next process, which asks the service about the
        // held recount.
        restartStores();
        const auto again = makeModel();
        test::waitFor(again->checkHeldImports());
        if (serviceSaysSaved) {
            EXPECT_TRUE(again->heldImports().empty());
            EXPECT_EQ(again->statusMessage(), "The service reports the recount of scan session " +
                                                  service.sessionOrder.back() +
                                                  " as saved: its cards are recorded as imported.");
            EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
        } else {
            ASSERT_EQ(again->heldImports().size(), 1u);
            EXPECT_EQ(ImportTexts::heldTitle(again->heldImports()[0].kind), "Recount outcome unknown");
            EXPECT_TRUE(ImportTexts::heldBody(again->heldImports()[0])
                            .startsWith("The recount of 2 printings into Main shop bin A1 new (scan session " +
                                        service.sessionOrder.back() + ") ended without a confirmed result"))
                << ImportTexts::heldBody(again->heldImports()[0]).toStdString();
        }
        EXPECT_EQ(offeredAfterRestart(), 0);
        EXPECT_EQ(replacementsApplied(), 1);

        service.delayMs.clear();
        // The first model's commit is let finish after the restart and must not send the
        // replacement a second time.
        test::waitFor(std::move(running)); // the dead process's last moments change nothing
        EXPECT_EQ(replacementsApplied(), 1);
        // The service's sessions and both record files are cleared so the next pass starts empty.
        service.sessions.clear();
        restartStores();
        QFile::remove(ImportIntentStore::fileURL());
        QFile::remove(ImportLedgerStore::fileURL());
    }
}

// Only the replacement's own refusal proves that nothing was replaced. A failed poll, or a 409
// to a replacement the service carried out, leaves the recount held: its cards are sent by no
// import, across a restart too, until the service's session record says it was saved.
TEST_F(RecountRecordTest, AFailedPollOrAConflictKeepsTheRecountHeldUntilTheServiceSettlesIt)
{
    struct Case {
        const char* name;
        std::function<void()> script; // the commit's failure, scripted after the preview
    };
    // Each case makes the commit fail after the preview, in polling or in the replacement's
    // answer, while the replacement itself may have been carried out.
    const std::vector<Case> cases = {
        {"a poll answered 403", [this] { service.failCall(Endpoint::poll, service.calls(Endpoint::poll) + 1, 403); }},
        {"a poll answered 404", [this] { service.failCall(Endpoint::poll, service.calls(Endpoint::poll) + 1, 404); }},
        {"429 on the last poll",
         [this] {
             // The offset lands the 429 on the last poll the commit is allowed to make.
             service.failCall(Endpoint::poll, service.calls(Endpoint::poll) + VantryClient::recountPollAttempts, 429);
         }},
        {"a poll answered 401 and the sign-in cannot be refreshed",
         [this] {
             // Refreshing the sign-in fails with invalid_grant, so the poll's single 401 cannot be
             // retried.
             authServer.route("POST", "/token", test::FakeHttpResponse::json(400, R"({"error":"invalid_grant"})"));
             service.unauthorizedOnce(Endpoint::poll);
         }},
        {"a 409 to a replacement the service carried out",
         [this] {
             // The fake carries out the replacement and then answers 409.
             service.failAfterHandling(Endpoint::importReplace, service.calls(Endpoint::importReplace) + 1,
                                       test::FakeHttpResponse::json(409, R"({"error":"conflict"})"));
         }},
    };
    // Counts rows with a choice set; zero after a folder import means the held cards were offered
    // to nobody.
    const auto chosen = [](const CaptureViewModel& m) {
        return std::count_if(m.rows().begin(), m.rows().end(), [](const auto& r) { return r.chosen.has_value(); });
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate folder for each case, so the cases share no scans.
        folder = home.file(QStringLiteral("recount-%1").arg(++n));
        model = makeModel();
        planRecount();
        test::waitFor(model->previewReplace());
        // No poll says saved, so only the failure scripted next ends the commit.
        service.committingPolls = 1000; // the service's record says "committing" until told otherwise
        c.script();
        test::waitFor(model->commitReplace());
        const QString sessionId = service.sessionOrder.back();
        EXPECT_EQ(model->importErrorTitle().toStdString(), "Recount outcome unknown");
        EXPECT_FALSE(model->importError()->contains("Nothing was replaced")) << model->importError()->toStdString();
        EXPECT_FALSE(model->statusMessage().contains("Nothing was replaced"));
        EXPECT_EQ(model->recount()->pendingRecountCommit(), sessionId);
        EXPECT_EQ(model->recount()->binByPrinting().size(), 2u);

        // An import right away sends none of the recounted cards.
        test::waitFor(model->importToInventory());
        EXPECT_EQ(service.calls(Endpoint::importToPortfolio), 0);

        // After a restart they stay held while the service's record says nothing yet.
        restartStores();
        {
            const auto again = makeModel();
            test::waitFor(again->checkHeldImports());
            const std::vector<ImportIntent> held = again->heldImports();
            EXPECT_EQ(held.size(), 1u);
            for (const ImportIntent& intent : held)
                EXPECT_EQ(intent.sessionId, sessionId);
            test::waitFor(again->importFromFolder(folder));
            EXPECT_EQ(chosen(*again), 0);
            test::waitFor(again->importToInventory());
            EXPECT_EQ(service.calls(Endpoint::importToPortfolio), 0);
        }

        // The record says saved: the next start records the cards as imported.
        service.committingPolls = 0;
        restartStores();
        {
            const auto settled = makeModel();
            test::waitFor(settled->checkHeldImports());
            // Settling records the cards as imported and leaves nothing held, still with one
            // replacement and no import.
            EXPECT_TRUE(settled->heldImports().empty());
        }
        EXPECT_EQ(ledgerKeys().size(), 2u * 2 + 2);
        EXPECT_EQ(offeredAfterRestart(), 0);
        EXPECT_EQ(replacementsApplied(), 1);
        EXPECT_EQ(service.calls(Endpoint::importToPortfolio), 0);

        service.sessions.clear();
        restartStores();
        QFile::remove(ImportIntentStore::fileURL());
        QFile::remove(ImportLedgerStore::fileURL());
    }
}

// The old bins' figures beside the old-bin text follow the commit.
TEST_F(RecountTest, ACommitRefreshesTheFiguresOfTheBins)
{
    // The service starts with bin "A1" at a total of 29, which the bin list shows after its
    // refresh.
    service.bins = {{"A1", 12, 29, {}}};
    planRecount();
    test::waitFor(model->binList()->refresh());
    ASSERT_EQ(model->binList()->inventoryBins().at(0).totalQty, 29);
    test::waitFor(model->previewReplace());
    // The real replacement leaves "A1" with a total of 1 at the service.
    service.storeReplacement = [this](auto&, const ScanReplaceRequest& request, auto&) -> std::optional<QString> {
        if (!request.dryRun)
            service.bins = {{"A1", 1, 1, {}}};
        return std::nullopt;
    };
    test::waitFor(model->commitReplace());
    // Nothing here refreshes the bin list again: the commit itself must bring the new total.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->binList()->inventoryBins().at(0).totalQty == 1; }, 5000));
}

} // namespace
} // namespace vantry

// The recount: the batch replaces the contents of bins in the inventory service.
#include "app/batch/BatchRecount.h"

#include "app/batch/CaptureViewModel.h"
#include "app/batch/ImportFlow.h"
#include "app/batch/ImportTexts.h"
#include "app/batch/InventoryBinList.h"
#include "app/batch/PublishedValue.h"
#include "app/settings/CaptureConfig.h"
#include "core/records/ImportIntentStore.h"
#include "core/records/ImportLedgerStore.h"
#include "core/service/CaptureError.h"
#include "core/service/CommittedScan.h"
#include "core/service/ImportBin.h"
#include "core/service/ScanReplacePlanner.h"
#include "core/support/StdoutTrace.h"

#include <algorithm>

namespace vantry {

// The plan the batch makes right now: the printings with a destination, the rows behind
// them, and the request.
struct BatchRecount::Plan {
    // The batch's items, in the batch's order, whose item id has a destination in binByPrinting_;
    // their counts reach the snapshot through itemCounts.
    std::vector<ScanItemPayload> items;
    // Ids of the rows whose chosen printing is one of those items, in row order; only these rows
    // leave the batch after a successful commit.
    std::vector<QUuid> rowIds;
    // Empty when ScanReplacePlanner::build gives none, which previewReplace reports as a blocked
    // recount.
    std::optional<ScanReplaceRequest> request;

    // The (item id, count) pairs compared with the snapshot at commit time, so changing the count
    // of any planned printing after the preview invalidates it.
    std::vector<std::pair<QString, int>> itemCounts() const
    {
        std::vector<std::pair<QString, int>> out;
        for (const ScanItemPayload& item : items)
            out.emplace_back(item.itemId, item.count);
        return out;
    }
};

namespace {

// The wait ended with the service's own word that the replacement did not take effect.
bool isNotApplied(const std::exception& error)
{
    // dynamic_cast gives null for any other exception type, so only a CaptureError of this one
    // kind counts as not applied.
    const auto* e = dynamic_cast<const CaptureError*>(&error);
    return e && e->is(CaptureError::Kind::recountCommitFailed);
}

// The destination bins of a request, each once in the order of its assignments.
std::vector<QString> destinationsOf(const ScanReplaceRequest& request)
{
    // The linear search keeps first-seen order: assignments to B, A, B give B, A. The result names
    // the intent's bins and the bins reported when the figures are unknown.
    std::vector<QString> bins;
    for (const ScanReplaceAssignment& a : request.assignments)
        if (std::find(bins.begin(), bins.end(), a.newBinId) == bins.end())
            bins.push_back(a.newBinId);
    return bins;
}

const QString recountBlockedTitle = QStringLiteral("Recount blocked");

} // namespace

// Parented to the model, so Qt deletes this object together with the model.
BatchRecount::BatchRecount(CaptureViewModel& model) : QObject(&model), model_(model) {}

BatchRecount::~BatchRecount()
{
    // Nobody follows the replacement any more: its cards are held until the user settles it.
    if (intentId_)
        ImportIntentStore::instance().markUnknown(*intentId_);
}

// --- Published state ---------------------------------------------------------------------

void BatchRecount::setReplaceMode(bool value)
{
    publish(this, replaceMode_, value, &BatchRecount::replaceModeChanged);
    // Entering replace mode clears a result card left by an earlier recount; leaving the mode
    // keeps it.
    if (value && lastRecountResult_)
        setLastRecountResult(std::nullopt);
}

void BatchRecount::setReplaceBinsText(QString value)
{
    // Unlike the other setters this always emits, even for unchanged text; only a real change
    // drops the preview, since the bins text is part of the request the preview was built from.
    const QString old = std::exchange(replaceBinsText_, std::move(value));
    emit replaceBinsTextChanged();
    if (replaceBinsText_ != old && pendingPreview_)
        dropPreview();
}

void BatchRecount::setSelectedPrintings(QSet<QString> value)
{
    publish(this, selectedPrintings_, std::move(value), &BatchRecount::selectedPrintingsChanged);
}

void BatchRecount::setBinByPrinting(RecountBinMap value)
{
    publish(this, binByPrinting_, std::move(value), &BatchRecount::binByPrintingChanged);
}

void BatchRecount::setPendingPreview(std::optional<ScanReplaceResult> value)
{
    publish(this, pendingPreview_, std::move(value), &BatchRecount::pendingPreviewChanged);
}

void BatchRecount::setShowReplaceConfirm(bool value)
{
    publish(this, showReplaceConfirm_, value, &BatchRecount::showReplaceConfirmChanged);
}

void BatchRecount::setLastRecountResult(std::optional<LastRecountResult> value)
{
    publish(this, lastRecountResult_, std::move(value), &BatchRecount::lastRecountResultChanged);
}

void BatchRecount::dropPreview()
{
    setPendingPreview(std::nullopt);
    // Keeps snapshot_ and commitSent_, so a replacement already sent can still be followed after
    // the plan is edited.
    replaceSessionId_.reset();
}

// --- The user's edits --------------------------------------------------------------------

void BatchRecount::enterReplaceMode() { setReplaceMode(true); }

void BatchRecount::leaveReplaceMode() { setReplaceMode(false); }

void BatchRecount::editReplaceBinsText(QString text) { setReplaceBinsText(std::move(text)); }

void BatchRecount::toggleSelectedPrinting(const QString& itemId)
{
    QSet<QString> selection = selectedPrintings_;
    // QSet::remove returns false when the id was absent, so one call either clears a selected id
    // or, failing that, adds it.
    if (!selection.remove(itemId))
        selection.insert(itemId);
    setSelectedPrintings(std::move(selection));
}

void BatchRecount::selectAllPrintings()
{
    QSet<QString> selection;
    // Replaces the selection with every printing of the batch instead of adding to it.
    for (const ScanItemPayload& item : model_.items())
        selection.insert(item.itemId);
    setSelectedPrintings(std::move(selection));
}

void BatchRecount::clearSelectedPrintings() { setSelectedPrintings({}); }

void BatchRecount::assignSelectedPrintings(const QString& bin)
{
    // Trimming makes " B1 " and "B1" the same bin; a blank name leaves the assignments, selection
    // and preview untouched.
    const QString trimmed = bin.trimmed();
    if (trimmed.isEmpty())
        return;
    RecountBinMap destinations = binByPrinting_;
    // Selected printings that already had a bin are moved to the new one.
    for (const QString& itemId : selectedPrintings_)
        destinations[itemId] = trimmed;
    setBinByPrinting(std::move(destinations));
    // The selection is spent and the preview is dropped, since the destinations it was built for
    // changed.
    setSelectedPrintings({});
    dropPreview();
}

void BatchRecount::unassignPrinting(const QString& itemId)
{
    // A direct edit of the plan: the preview no longer holds.
    RecountBinMap bins = binByPrinting_;
    // The printing leaves both the destinations and the selection.
    bins.erase(itemId);
    QSet<QString> selection = selectedPrintings_;
    selection.remove(itemId);
    setBinByPrinting(std::move(bins));
    setSelectedPrintings(std::move(selection));
    dropPreview();
}

void BatchRecount::clearAllAssignments()
{
    setBinByPrinting({});
    setSelectedPrintings({});
    dropPreview();
}

void BatchRecount::requestReplaceConfirm() { setShowReplaceConfirm(true); }

void BatchRecount::dismissReplaceConfirm() { setShowReplaceConfirm(false); }

void BatchRecount::dismissRecountResult() { setLastRecountResult(std::nullopt); }

// --- Plan ----------------------------------------------------------------------------------

ScanReplaceTally::Result BatchRecount::replaceTally() const
{
    // Every printing of the batch is passed, including those without a destination, so the tally
    // can cover both.
    std::vector<ScanReplaceTally::Entry> entries;
    for (const ScanItemPayload& item : model_.items())
        entries.push_back({item.itemId, item.count});
    return ScanReplaceTally::of(entries, binByPrinting_);
}

std::vector<QString> BatchRecount::knownBinNames() const
{
    // Bin labels the planner may recognise: those of the loaded inventory list, plus the import
    // location of the batch's bin when there is one.
    std::vector<QString> names;
    for (const InventoryBinSummary& bin : model_.binList()->inventoryBins())
        names.push_back(bin.label);
    if (const std::optional<QString> importBin = ImportBin::location(model_.bin()))
        names.push_back(*importBin);
    return names;
}

BatchRecount::Plan BatchRecount::plan(bool dryRun) const
{
    Plan plan;
    std::vector<QString> ids;
    // Items follow the batch's order and row ids the rows' order, so two plans of an unchanged
    // batch compare equal in validCommitSession.
    for (const ScanItemPayload& item : model_.items()) {
        if (binByPrinting_.contains(item.itemId)) {
            plan.items.push_back(item);
            ids.push_back(item.itemId);
        }
    }
    const QSet<QString> assigned(ids.begin(), ids.end());
    for (const auto& row : model_.rows()) {
        // Rows with no chosen printing never take part in a recount.
        if (row.chosen && assigned.contains(scanItemId(*row.chosen)))
            plan.rowIds.push_back(row.id);
    }
    // previewReplace builds with dryRun true and validCommitSession with false; the snapshot
    // stores the request with dryRun cleared so the two can compare equal.
    plan.request = ScanReplacePlanner::build(ids, binByPrinting_, replaceBinsText_, dryRun, knownBinNames());
    return plan;
}

std::function<void()> BatchRecount::beginRecount()
{
    // Marks the recount busy and starts the model's work; the returned closure undoes both and has
    // to run on every exit path, which each early return below does through finish.
    isRecounting_ = true;
    model_.beginWork();
    model_.setImportError(std::nullopt);
    return [this] {
        isRecounting_ = false;
        model_.endWork();
    };
}

// Every refusal goes to the model's error banner under the same title.
void BatchRecount::blocked(const QString& message) { model_.setImportError(message, recountBlockedTitle); }

// --- Preview -------------------------------------------------------------------------------

QCoro::Task<> BatchRecount::previewReplace()
{
    // A second preview while a recount is running is ignored without a message.
    if (isRecounting_)
        co_return;
    // A new session while the last one may still commit could replace the bins twice.
    if (commitSent_) {
        blocked(QStringLiteral("The last recount may still complete. Check it before a new preview."));
        model_.setStatusMessage(QStringLiteral("Recount blocked \u2014 see banner."));
        co_return;
    }
    // Keeps the model alive across the co_awaits below; this object is its child, so it is kept
    // alive with it.
    const auto self = model_.shared_from_this();
    const auto finish = beginRecount();
    // Old preview, confirm dialog, session and snapshot are cleared first, so a failure below
    // leaves nothing commitReplace could send.
    setPendingPreview(std::nullopt);
    setShowReplaceConfirm(false);
    replaceSessionId_.reset();
    snapshot_.reset();

    Plan plan = this->plan(true);
    if (!plan.request) {
        blocked(QStringLiteral("Enter a bin to replace and assign each group a destination bin."));
        model_.setStatusMessage(QStringLiteral("Recount blocked \u2014 see banner."));
        finish();
        co_return;
    }
    // With no workspace set, the default is looked up once; if it is still empty the recount is
    // refused rather than sent without a workspace.
    if (model_.config().workspaceId.isEmpty())
        co_await model_.resolveDefaultWorkspace();
    const QString workspaceId = model_.config().workspaceId;
    if (workspaceId.isEmpty()) {
        blocked(QStringLiteral("No workspace configured, so this recount would target personal inventory "
                               "\u2014 which is retired. Set your workspace in Settings, then try again."));
        model_.setStatusMessage(QStringLiteral("Recount blocked \u2014 no workspace (see banner)."));
        finish();
        co_return;
    }

    const VantryClient client = model_.makeClient(workspaceId);
    std::optional<VantryClient::CommitReplaceOutcome> outcome;
    std::optional<ImportOutcome::Failed> failure;
    try {
        // Any exception from the dry run is kept only as its description and cause.
        outcome = co_await client.commitReplace(plan.items, *plan.request);
    } catch (const std::exception& e) {
        failure = ImportOutcome::Failed{CaptureViewModel::describeImportFailure(e), ImportTexts::notImportedCause(e)};
    }
    if (failure) {
        // A dry run: whatever failed, the inventory is as it was.
        StdoutTrace::print(TraceTopic::recount, QStringLiteral("PREVIEW FAILED: ") + failure->description);
        model_.setImportError(ImportTexts::previewNotRun(*failure), QStringLiteral("Recount preview failed"));
        model_.setStatusMessage(ImportTexts::previewNotRunStatus(*failure));
        finish();
        co_return;
    }

    // The snapshot holds the request as it will be committed, with dryRun false, together with the
    // session id, workspace, rows and item counts of this plan; validCommitSession later compares
    // a fresh plan against exactly these.
    ScanReplaceRequest committed = *plan.request;
    committed.dryRun = false;
    snapshot_ = Snapshot{outcome->sessionId, workspaceId, plan.rowIds, plan.itemCounts(), committed};
    replaceSessionId_ = outcome->sessionId;
    setPendingPreview(outcome->result);
    setShowReplaceConfirm(true);
    // Example: a result of 3 created and 5 retired reads "Recount preview: 3 new, 5 to retire."
    model_.setStatusMessage(QStringLiteral("Recount preview: ") + QString::number(outcome->result.created) +
                            QStringLiteral(" new, ") + QString::number(outcome->result.retired) +
                            QStringLiteral(" to retire."));
    finish();
}

// --- Commit --------------------------------------------------------------------------------

QCoro::Task<> BatchRecount::commitReplace()
{
    // A replacement already sent is only followed to its end, whatever the plan is now.
    const bool resume = commitSent_ && snapshot_ && snapshot_->sessionId == *commitSent_;
    // Without a pending send a preview session is required; a resume needs none because
    // commitSent_ and the snapshot already name the session.
    if (!resume && !replaceSessionId_) {
        blocked(QStringLiteral("Preview the recount before committing."));
        co_return;
    }
    if (isRecounting_)
        co_return;
    const auto self = model_.shared_from_this();
    const auto finish = beginRecount();
    // validCommitSession reports its own refusals, so here only the busy state is undone.
    const std::optional<QString> sessionId = validCommitSession(resume);
    if (!sessionId) {
        finish();
        co_return;
    }
    // A resume skips the intent: it was written when the commit was first sent, and intentId_
    // still holds it because sendCommit releases it only when commitSent_ is cleared.
    if (!resume && !co_await writeIntent(*sessionId)) {
        finish();
        co_return;
    }
    // Copied now because recordCommitted clears snapshot_ before it moves the rows.
    const std::vector<QUuid> rowIds = snapshot_->rowIds;
    const std::optional<LastRecountResult> figures = co_await sendCommit(*sessionId, resume);
    // No figures means the commit failed and sendCommit has already reported it.
    if (figures)
        co_await recordCommitted(*sessionId, *figures, rowIds);
    finish();
}

QCoro::Task<bool> BatchRecount::writeIntent(QString sessionId)
{
    // The import records have to be readable before the scans are checked against them; otherwise
    // the recount is reported as blocked.
    if (const std::optional<QString> error = co_await ImportFlow::readImportRecords()) {
        blocked(ImportTexts::recountRecordUnreadable(*error));
        model_.setStatusMessage(ImportTexts::recountBlockedStatus());
        co_return false;
    }
    if (!snapshot_ || snapshot_->sessionId != sessionId)
        co_return false; // the plan was dropped meanwhile
    // From the check to the reservation nothing suspends: no import takes these scans meanwhile.
    const QSet<QUuid> recounted(snapshot_->rowIds.begin(), snapshot_->rowIds.end());
    // Each recounted row gives its id and both hashes; CommittedScan derives from them the content
    // hashes checked below.
    std::vector<CommittedScan::ConfirmedRow> triples;
    for (const CaptureViewModel::Row& row : model_.rows())
        if (recounted.contains(row.id))
            triples.push_back({row.id, row.contentHash, row.scanIdentityHash});
    const CommittedScan committed(triples);
    ImportIntentStore& intents = ImportIntentStore::instance();
    const ImportLedger ledger = *ImportLedgerStore::tryLoad();
    // Refused when any content hash is already in the ledger or held by another intent, so the
    // same scans are not both imported and recounted.
    const bool taken = std::any_of(committed.contentHashes.begin(), committed.contentHashes.end(),
                                   [&](const QString& key) { return ledger.contains(key) || intents.holding(key); });
    if (taken) {
        blocked(ImportTexts::recountCardsImportedMeanwhile());
        model_.setStatusMessage(ImportTexts::recountBlockedStatus());
        // The preview and snapshot are dropped too, since the rows they describe are no longer
        // free to recount.
        dropPreview();
        snapshot_.reset();
        co_return false;
    }

    ImportIntent intent;
    intent.kind = ImportIntent::Kind::recount;
    intent.workspaceId = snapshot_->workspaceId;
    // The name is stored only while the configured workspace is still the one previewed, so it
    // cannot belong to another workspace.
    if (model_.config().workspaceId == snapshot_->workspaceId && !model_.config().workspaceName.isEmpty())
        intent.workspaceName = model_.config().workspaceName;
    const std::vector<QString> bins = destinationsOf(snapshot_->request);
    // Example: destinations B then A give the bin text "B, A".
    intent.bin = QStringList(bins.begin(), bins.end()).join(QStringLiteral(", "));
    intent.keys = committed.contentHashes;
    // Counts printings, not cards: three printings holding ten cards in all give 3.
    intent.printings = int(snapshot_->items.size());
    // Reserved, then marked sent with the session id; when marking fails, false is returned and
    // the replacement is never sent.
    const QUuid id = intents.reserve(std::move(intent));
    if (const std::optional<QString> error = co_await intents.markSent(id, sessionId)) {
        StdoutTrace::print(TraceTopic::recount, QStringLiteral("NOT SENT: the import record cannot be written: ") + *error);
        blocked(ImportTexts::recountRecordUnwritable(*error));
        model_.setStatusMessage(ImportTexts::recountBlockedStatus());
        co_return false;
    }
    // Set only once the intent is marked sent; later release or settle acts on it, and the
    // destructor marks it unknown while it is set.
    intentId_ = id;
    co_return true;
}

std::optional<QString> BatchRecount::validCommitSession(bool resume)
{
    // The commit sends the plan the preview showed, or nothing: any change of the rows,
    // printings, counts, bins or destinations since then needs a new preview.
    const QString sessionId = resume ? *commitSent_ : *replaceSessionId_;
    const Plan plan = this->plan(false);
    // A resume skips every comparison, so a sent replacement is followed even after the batch was
    // edited. Otherwise the fresh plan must match the snapshot's request, item counts and row ids:
    // raising one printing's count from 2 to 3 after the preview fails here.
    const bool valid = resume || (plan.request && snapshot_ && snapshot_->sessionId == sessionId &&
                                  snapshot_->request == *plan.request && snapshot_->items == plan.itemCounts() &&
                                  snapshot_->rowIds == plan.rowIds);
    if (!valid) {
        // The preview no longer describes the batch: the screen asks for a new one.
        blocked(QStringLiteral("The recount is no longer valid \u2014 rebuild it."));
        dropPreview();
        snapshot_.reset();
        return std::nullopt;
    }
    // The snapshot exists in both cases: commitReplace sets resume only with one, and the valid
    // check requires one.
    if (snapshot_->workspaceId.isEmpty()) {
        blocked(QStringLiteral("No workspace configured \u2014 cannot commit the recount."));
        return std::nullopt;
    }
    return sessionId;
}

QCoro::Task<std::optional<LastRecountResult>> BatchRecount::sendCommit(QString sessionId, bool resume)
{
    // Request and client come from the snapshot, not the current plan, so a resume reaches the
    // previewed workspace.
    const ScanReplaceRequest request = snapshot_->request;
    const VantryClient client = model_.makeClient(snapshot_->workspaceId);
    LastRecountResult figures;
    std::optional<QString> failure;
    // Only the replacement's own answer can say it was not applied: a failed poll proves nothing,
    // and neither does a 409, which the service may send for a replacement it carried out.
    bool refused = false;
    try {
        std::optional<ScanReplaceResult> reply;
        if (!resume) {
            commitSent_ = sessionId; // from here on the outcome may be unknown
            try {
                reply = co_await client.importReplace(sessionId, request);
            } catch (const std::exception& e) {
                // Notes whether the error itself proves nothing was imported, then rethrows to the
                // outer handler.
                refused = VantryClient::provesNothingImported(e);
                throw;
            }
        }
        // A resume polls without sending again; a fresh reply whose session is still committing is
        // polled the same way.
        if (resume || reply->sessionStatus == QStringLiteral("committing")) {
            model_.setStatusMessage(QStringLiteral("Recount committing\u2026"));
            const std::optional<ScanReplaceCommitResult> done = co_await client.awaitRecountCommit(
                sessionId, VantryClient::recountPollInterval, VantryClient::recountPollAttempts);
            // Saved without figures: the replacement happened, so the rows are recorded all the
            // same and the figures are said to be unknown.
            figures = done ? LastRecountResult{done->binsWritten, done->created, done->retired}
                           : LastRecountResult{destinationsOf(request), 0, 0, false};
        } else {
            // Any other status carries the final figures in the reply itself.
            figures = {reply->binsWritten, reply->created, reply->retired};
        }
    } catch (const std::exception& e) {
        // Covers failures of the send and of the poll alike.
        failure = CaptureViewModel::describeImportFailure(e);
        // Sent again only when the service said it did not take the replacement.
        if (refused || isNotApplied(e))
            commitSent_.reset();
    }
    // The intent is released only when nothing was replaced; a failure with commitSent_ still set
    // keeps it, so its scans stay held.
    if (failure && !commitSent_ && intentId_)
        co_await ImportIntentStore::instance().release(*std::exchange(intentId_, std::nullopt));
    if (failure) {
        StdoutTrace::print(TraceTopic::recount, QStringLiteral("COMMIT FAILED: ") + *failure);
        // Banner text and title follow commitSent_: while it is set the outcome is unknown and a
        // later commitReplace resumes; once cleared, the plan is kept for another try.
        model_.setImportError(*failure + (commitSent_
                                              ? QStringLiteral("\n\nThe recount may still complete on the server. "
                                                               "Choose \u201CCheck recount\u201D to follow it; "
                                                               "nothing is sent again.")
                                              : QStringLiteral("\n\nNothing was replaced; the plan is kept.")),
                              commitSent_ ? QStringLiteral("Recount outcome unknown")
                                          : QStringLiteral("Recount failed"));
        model_.setStatusMessage(QStringLiteral("Recount commit failed \u2014 see the red banner."));
        co_return std::nullopt;
    }
    co_return figures;
}

QCoro::Task<> BatchRecount::recordCommitted(QString sessionId, LastRecountResult figures, std::vector<QUuid> rowIds)
{
    // Cleared first: from here the replacement counts as carried out, and a new preview is allowed
    // again.
    commitSent_.reset();
    snapshot_.reset();

    QStringList bins(figures.binsWritten.begin(), figures.binsWritten.end());
    const QString binList = bins.join(QStringLiteral(", "));
    model_.setLastImportedSession(sessionId);
    // The recount is done once the ledger holds its scans; should that fail, the import record
    // keeps them counted as imported and tries again.
    std::optional<QString> notRecorded;
    // settleImported gives an error text when the ledger could not be written; intentId_ is
    // cleared either way.
    if (intentId_)
        notRecorded = co_await ImportIntentStore::instance().settleImported(*std::exchange(intentId_, std::nullopt));
    if (notRecorded) {
        StdoutTrace::print(TraceTopic::recount, QStringLiteral("SAVED, NOT RECORDED: scan session ") + sessionId +
                                                    QStringLiteral(": ") + *notRecorded);
        model_.setStatusMessage(ImportTexts::recountNotRecordedStatus());
    } else if (figures.figuresKnown) {
        // Example: 4 created and 2 retired into B1 and B2 read "Recount done: 4 new, 2 retired →
        // B1, B2."
        model_.setStatusMessage(QStringLiteral("Recount done: ") + QString::number(figures.created) +
                                QStringLiteral(" new, ") + QString::number(figures.retired) +
                                QStringLiteral(" retired \u2192 ") + binList + QStringLiteral("."));
        model_.showToast(QStringLiteral("Recount: ") + QString::number(figures.created) +
                         QStringLiteral(" added \u00B7 ") + QString::number(figures.retired) +
                         QStringLiteral(" retired \u2192 ") + binList);
    } else {
        StdoutTrace::print(TraceTopic::recount, QStringLiteral("SAVED WITHOUT FIGURES: scan session ") + sessionId);
        model_.setStatusMessage(QStringLiteral("Recount done: figures unknown \u2192 ") + binList +
                                QStringLiteral(". The service saved it without reporting what it added and "
                                               "retired."));
        model_.showToast(QStringLiteral("Recount: figures unknown \u2192 ") + binList);
    }

    // Only the rows the preview showed are recorded and leave the batch.
    const QSet<QUuid> recounted(rowIds.begin(), rowIds.end());
    std::vector<CaptureViewModel::Row> committedRows;
    std::vector<CaptureViewModel::Row> remaining;
    for (const CaptureViewModel::Row& row : model_.rows())
        (recounted.contains(row.id) ? committedRows : remaining).push_back(row);
    // Only the committed rows are passed on as training labels.
    model_.recordTrainingLabels(committedRows);
    model_.setRows(std::move(remaining));

    // Plan, selection, preview and session are reset whether or not the ledger write succeeded.
    setBinByPrinting({});
    setSelectedPrintings({});
    setPendingPreview(std::nullopt);
    setShowReplaceConfirm(false);
    replaceSessionId_.reset();
    // A ledger failure sets the not-recorded banner and leaves the result card unset; otherwise
    // the banner is cleared and the result card is shown.
    if (notRecorded) {
        model_.setImportError(ImportTexts::recountNotRecorded(sessionId, binList, *notRecorded),
                              ImportTexts::recountNotRecordedTitle());
    } else {
        model_.setImportError(std::nullopt);
        setLastRecountResult(figures);
    }
    // The bins' figures shown beside the old-bin text changed with the recount.
    if (model_.binList()->inventoryBinsLoadedAt())
        model_.binList()->refresh();
}

} // namespace vantry

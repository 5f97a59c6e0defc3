/*
 * Tests a SQLite-backed object store through contexts opened on a coordinator, with every test
 * using one store file in the sandbox's documents directory. The fixture builds the "Item" model
 * and opens a context on that file. It inserts items, fetches them sorted by id, and joins their
 * names so that whole results compare as one string. It also reads the file directly through
 * SQLite, either to list its index columns or to hold a second connection that locks it. A test
 * checks what reached disk by resetting its context and calling open again. Failures are checked
 * by error domain and code, and programming errors by a thrown ns::Exception.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "coredata/CoreDataErrors.h"
#include "coredata/EntityDescription.h"
#include "coredata/FetchRequest.h"
#include "coredata/ManagedObject.h"
#include "coredata/ManagedObjectContext.h"
#include "coredata/ManagedObjectModel.h"
#include "coredata/PersistentStoreCoordinator.h"
#include "coredata/Predicate.h"
#include "foundation/Data.h"
#include "foundation/Error.h"
#include "foundation/Exception.h"
#include "foundation/FileManager.h"
#include "foundation/Sandbox.h"
#include "foundation/URL.h"

using cd::AttributeType;
using cd::FetchRequest;
using cd::ManagedObject;
using cd::ManagedObjectContext;
using cd::Predicate;
using ObjectRef = std::shared_ptr<ManagedObject>;

namespace {

// Whether the model asks for an index of "id".
enum class IdIndex { No, Yes };

// The third field of the id description is true only for IdIndex::Yes. The model then asks for an
// index without changing the attributes themselves.
std::shared_ptr<const cd::ManagedObjectModel> itemModel(bool withScore = true,
                                                        IdIndex idIndex = IdIndex::No)
{
    std::vector<cd::AttributeDescription> attributes{
        {"id", AttributeType::Integer32, idIndex == IdIndex::Yes},
        {"name", AttributeType::String},
        {"flag", AttributeType::Boolean}};
    // Leaving out "score" gives a model whose attributes differ from the default one. The
    // incompatibility test uses this to make a store that the default model refuses.
    if (withScore)
        attributes.push_back({"score", AttributeType::Double});
    return std::make_shared<cd::ManagedObjectModel>(
        std::vector<std::shared_ptr<const cd::EntityDescription>>{
            std::make_shared<cd::EntityDescription>("Item", attributes)});
}

class ObjectStoreTest : public ::testing::Test {
protected:
    // Every helper and test uses this one path, so a second open reaches the file the first one
    // wrote.
    std::string storePath() const { return ns::Sandbox::documentsDirectory() + "/items.sqlite"; }

    // A context on a coordinator with the store file at storePath(); null when it cannot open.
    std::shared_ptr<ManagedObjectContext> open(std::optional<ns::Error>* error = nullptr,
                                               bool withScore = true, IdIndex idIndex = IdIndex::No)
    {
        // Each call makes a new coordinator, so every open checks the file again against the model
        // chosen here.
        auto coordinator =
            std::make_shared<cd::PersistentStoreCoordinator>(itemModel(withScore, idIndex));
        // The tests expect the error to be filled whenever the caller passes a place for it. The
        // helper then returns null, which they check with ASSERT_TRUE or EXPECT_FALSE.
        if (!coordinator->addPersistentStoreWithType(
                cd::kSQLiteStoreType, ns::URL::fileURLWithPath(storePath()), {}, error))
            return nullptr;
        auto context = ManagedObjectContext::make();
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    }

    // Returns the new object so that tests can change it or compare it by identity. "flag" and
    // "score" stay unset, so they read back as absent.
    static ObjectRef insert(ManagedObjectContext& context, int id, std::string name)
    {
        auto item = context.insertNewObjectForEntityForName("Item");
        item->setValueForKey(id, "id");
        item->setValueForKey(std::move(name), "name");
        return item;
    }

    // By default there is no predicate, ids are sorted ascending, and the limit is 0; the test
    // cases rely on 0 answering every match. A failed fetch records a non-fatal failure with the
    // error text and yields an empty vector. An exception from executeFetchRequest passes straight
    // through to the caller.
    static std::vector<ObjectRef> fetch(ManagedObjectContext& context,
                                        std::optional<Predicate> predicate = {},
                                        std::vector<cd::SortDescriptor> sort = {{"id", true}},
                                        size_t limit = 0)
    {
        FetchRequest request("Item");
        request.setPredicate(std::move(predicate));
        request.setSortDescriptors(std::move(sort));
        request.setFetchLimit(limit);
        std::optional<ns::Error> error;
        auto objects = context.executeFetchRequest(request, &error);
        EXPECT_TRUE(objects) << (error ? error->localizedDescription() : "");
        return objects.value_or(std::vector<ObjectRef>());
    }

    static std::string names(const std::vector<ObjectRef>& objects)
    {
        // Joins with commas and no leading separator, so {"one","two"} gives "one,two" and an
        // empty vector gives "".
        std::string text;
        for (const auto& object : objects)
            text += (text.empty() ? "" : ",") + object->valueForKey("name").stringValue();
        return text;
    }

    // The columns of the store file's indexes on "Item", joined by ",".
    std::string indexedColumns() const
    {
        // Uses its own connection, so it shows what is on disk rather than what a context holds.
        // It answers "" when the file cannot be opened or has no index on Item. Finalizing and
        // closing null handles are no-ops in SQLite, so the cleanup runs on every path.
        sqlite3* database = nullptr;
        sqlite3_stmt* query = nullptr;
        std::string columns;
        if (sqlite3_open(storePath().c_str(), &database) == SQLITE_OK &&
            sqlite3_prepare_v2(database,
                               "SELECT info.name FROM sqlite_master AS m, "
                               "pragma_index_info(m.name) AS info "
                               "WHERE m.type = 'index' AND m.tbl_name = 'Item'",
                               -1, &query, nullptr) == SQLITE_OK) {
            // Each row names one indexed column, so an index over several columns adds each of
            // them.
            while (sqlite3_step(query) == SQLITE_ROW)
                columns +=
                    (columns.empty() ? "" : ",") +
                    std::string(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
        }
        sqlite3_finalize(query);
        sqlite3_close(database);
        return columns;
    }

    // A second connection on the store file, as another process would hold it.
    struct OtherConnection {
        // The open result is not checked; a connection that failed shows up as the assertion in
        // keepReading.
        explicit OtherConnection(const std::string& path) { sqlite3_open(path.c_str(), &database); }
        ~OtherConnection()
        {
            sqlite3_finalize(reading);
            sqlite3_close(database);
        }
        // Holds a shared lock, so that no commit can finish meanwhile.
        void keepReading()
        {
            // One step leaves the statement open mid-result, which keeps SQLite's shared lock
            // until the statement is finalized. The table needs at least one row, or the assertion
            // fails.
            sqlite3_prepare_v2(database, "SELECT * FROM \"Item\"", -1, &reading, nullptr);
            ASSERT_EQ(sqlite3_step(reading), SQLITE_ROW);
        }
        void stopReading()
        {
            sqlite3_finalize(reading);
            // Clearing the handle makes the destructor's second finalize a no-op.
            reading = nullptr;
        }
        // Result codes are ignored; the tests use this only to take and drop an exclusive lock.
        void execute(const char* sql) { sqlite3_exec(database, sql, nullptr, nullptr, nullptr); }

        sqlite3* database = nullptr;
        sqlite3_stmt* reading = nullptr;
    };
};

TEST_F(ObjectStoreTest, changes_are_fetched_before_the_save_and_kept_after_reopening)
{
    auto context = open();
    ASSERT_TRUE(context);
    // Id 2 goes in before id 1, so an ascending-id result of "one,two" shows sorting rather than
    // insertion order.
    auto first = insert(*context, 2, "two");
    insert(*context, 1, "one");
    first->setValueForKey(2.5, "score");
    first->setValueForKey(true, "flag");
    EXPECT_TRUE(context->hasChanges());
    EXPECT_TRUE(first->isInserted());

    // Unsaved objects are answered, as the very objects that were inserted.
    auto found = fetch(*context);
    ASSERT_EQ(names(found), "one,two");
    // found[1] is the id-2 object, compared by pointer with the object the insert returned.
    EXPECT_EQ(found[1], first);

    ASSERT_TRUE(context->save());
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(first->isInserted());
    // Dropping the context means the next open reads back only what the save wrote.
    context.reset();

    context = open();
    ASSERT_TRUE(context);
    // Descending ids put "two" first; its score and flag must come back with their types intact.
    found = fetch(*context, {}, {{"id", false}});
    ASSERT_EQ(names(found), "two,one");
    EXPECT_EQ(found[0]->valueForKey("id"), ns::Value(2));
    EXPECT_EQ(found[0]->valueForKey("score"), ns::Value(2.5));
    EXPECT_EQ(found[0]->valueForKey("flag"), ns::Value(true));
    // Never set: absent, not zero.
    EXPECT_TRUE(found[1]->valueForKey("score").isAbsent());
    // A second fetch answers the same objects.
    EXPECT_EQ(fetch(*context, {}, {{"id", false}})[0], found[0]);
}

TEST_F(ObjectStoreTest, an_indexed_attribute_gets_its_index_also_in_a_file_made_without_it)
{
    // This first open uses the model without an index, so the file is created without one, as the
    // empty result below shows.
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, 1, "one");
    insert(*context, 2, "two");
    insert(*context, 3, "three");
    ASSERT_TRUE(context->save());
    context.reset();
    EXPECT_EQ(indexedColumns(), "");

    // The existing file must open with the index model and gain the index, unlike an added
    // attribute, which the incompatibility test shows being refused.
    context = open(nullptr, true, IdIndex::Yes);
    ASSERT_TRUE(context) << "an index is not part of the schema";
    EXPECT_EQ(indexedColumns(), "id");
    // With "id<3", ids 1 and 2 match; sorted descending with limit 1, only "two" remains.
    EXPECT_EQ(
        names(fetch(*context, Predicate::predicateWithFormat("id<%d", {3}), {{"id", false}}, 1)),
        "two")
        << "the rows are kept";
    context.reset();
    // A second open on a file that already has the index must not fail when it creates it.
    context = open(nullptr, true, IdIndex::Yes);
    ASSERT_TRUE(context) << "opened again with its index";
    EXPECT_EQ(indexedColumns(), "id");
    context.reset();

    // The file is removed, so the next open creates a new file that has the index from the start.
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItemAtPath(storePath()));
    ASSERT_TRUE(open(nullptr, true, IdIndex::Yes));
    EXPECT_EQ(indexedColumns(), "id") << "a new file is made with it";
}

TEST_F(ObjectStoreTest, changes_never_saved_are_gone_at_the_next_opening)
{
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, 1, "saved");
    ASSERT_TRUE(context->save());
    // This insertion follows the only save and is dropped with the context.
    insert(*context, 2, "unsaved");
    context.reset();

    context = open();
    ASSERT_TRUE(context);
    EXPECT_EQ(names(fetch(*context)), "saved");
}

TEST_F(ObjectStoreTest, rollback_drops_insertions_and_restores_changed_and_deleted_objects)
{
    auto context = open();
    ASSERT_TRUE(context);
    auto kept = insert(*context, 1, "one");
    auto removed = insert(*context, 2, "two");
    ASSERT_TRUE(context->save());

    // Three kinds of pending change after the save: an insertion, an attribute change and a
    // deletion.
    auto added = insert(*context, 3, "three");
    kept->setValueForKey("changed", "name");
    context->deleteObject(removed);
    EXPECT_TRUE(removed->isDeleted());
    // Fetches see pending state: id 1 under its new name, id 2 left out as deleted, and id 3
    // included, in id order.
    EXPECT_EQ(names(fetch(*context)), "changed,three");
    // The predicate is matched against the pending name, so the saved "one" no longer matches.
    EXPECT_EQ(names(fetch(*context, Predicate::predicateWithFormat("name = %@", {"one"}))), "");

    // Rollback restores the saved name and revives the deleted object in this context. It detaches
    // the inserted object, whose context then reads null.
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(kept->valueForKey("name"), ns::Value("one"));
    EXPECT_FALSE(removed->isDeleted());
    EXPECT_EQ(removed->managedObjectContext(), context);
    EXPECT_FALSE(added->managedObjectContext());
    EXPECT_EQ(names(fetch(*context)), "one,two");

    // A deletion that is saved takes the object out of the context.
    context->deleteObject(removed);
    ASSERT_TRUE(context->save());
    EXPECT_FALSE(removed->managedObjectContext());
    EXPECT_EQ(names(fetch(*context)), "one");
}

TEST_F(ObjectStoreTest, predicates_sort_descriptors_and_limits_select_the_objects)
{
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, 10, "Spring walk");
    insert(*context, 20, "spring rain");
    // A multi-byte UTF-8 name, used to test substring matching and sorting outside ASCII.
    insert(*context, 30, "经期护理");
    insert(*context, 40, "summer");
    // Id 50 has no name, for the nil comparisons.
    context->insertNewObjectForEntityForName("Item")->setValueForKey(50, "id");
    ASSERT_TRUE(context->save());

    struct Case {
        const char* format;
        std::vector<ns::Value> arguments;
        std::vector<cd::SortDescriptor> sort;
        size_t limit;
        const char* expected;
    };
    const std::vector<cd::SortDescriptor> newestFirst{{"id", false}};
    // For example, "id<%d" with 50, descending, limit 2: ids 10 to 40 match, and the first two are
    // 40 then 30, giving "summer,经期护理". In descending name order the Chinese name is expected
    // before "summer". For "name == nil" the expected text is empty because the one match has no
    // name.
    const Case cases[] = {
        {"id<%d", {ns::Value(30)}, newestFirst, 0, "spring rain,Spring walk"},
        {"id<%d", {ns::Value(50)}, newestFirst, 2, "summer,经期护理"},
        {"id=%d", {ns::Value(20)}, newestFirst, 20, "spring rain"},
        // Substrings are matched byte for byte: case counts, Chinese texts match.
        {"name contains %@", {"spring"}, newestFirst, 0, "spring rain"},
        {"name CONTAINS %@", {"护理"}, newestFirst, 0, "经期护理"},
        {"id<%d and name contains %@",
         {ns::Value(40), "ring"},
         newestFirst,
         0,
         "spring rain,Spring walk"},
        {"id >= 20 && id <= 30", {}, {{"name", true}}, 0, "spring rain,经期护理"},
        {"name == nil", {}, newestFirst, 0, ""},
        {"name != NIL", {}, {{"name", false}}, 1, "经期护理"},
        {"name = 'summer'", {}, newestFirst, 0, "summer"},
    };
    // The format is appended to each failure so that the failing case can be identified.
    for (const auto& c : cases) {
        auto found =
            fetch(*context, Predicate::predicateWithFormat(c.format, c.arguments), c.sort, c.limit);
        EXPECT_EQ(names(found), c.expected) << c.format;
    }
    // "name == nil" found the one object without a name.
    auto unnamed = fetch(*context, Predicate::predicateWithFormat("name == nil"));
    ASSERT_EQ(unnamed.size(), 1u);
    EXPECT_EQ(unnamed[0]->valueForKey("id"), ns::Value(50));
    // No sort descriptor: the order the objects were stored in.
    EXPECT_EQ(names(fetch(*context, {}, {}, 2)), "Spring walk,spring rain");
}

TEST_F(ObjectStoreTest, programming_errors_raise)
{
    // Each malformed format must throw: an unfinished comparison, an unknown operator, a missing
    // argument, an extra argument, a string where %d needs a number, an "or", and an unclosed
    // quote.
    for (auto [format, arguments] : std::vector<std::pair<const char*, std::vector<ns::Value>>>{
             {"id <", {}},
             {"id ~ 3", {}},
             {"id < %d", {}},
             {"id < %d", {ns::Value(1), ns::Value(2)}},
             {"id < %d", {"seven"}},
             {"id < 3 or id > 5", {}},
             {"name = 'open", {}},
         }) {
        EXPECT_THROW(Predicate::predicateWithFormat(format, arguments), ns::Exception) << format;
    }
    auto context = open();
    ASSERT_TRUE(context);
    auto item = insert(*context, 1, "one");
    // The wrong value type, an unknown key and an unknown entity all throw instead of reporting an
    // error. This includes keys reached only through a fetch predicate or sort descriptor.
    EXPECT_THROW(item->setValueForKey("seven", "id"), ns::Exception);
    EXPECT_THROW(item->setValueForKey(7, "name"), ns::Exception);
    EXPECT_THROW(item->setValueForKey(7, "colour"), ns::Exception);
    EXPECT_THROW(item->valueForKey("colour"), ns::Exception);
    EXPECT_THROW(context->insertNewObjectForEntityForName("Other"), ns::Exception);
    EXPECT_THROW(fetch(*context, Predicate::predicateWithFormat("colour = 1")), ns::Exception);
    EXPECT_THROW(fetch(*context, {}, {{"colour", true}}), ns::Exception);
    EXPECT_THROW(context->executeFetchRequest(FetchRequest("Other")), ns::Exception);
    // The failed calls changed nothing.
    EXPECT_EQ(item->valueForKey("id"), ns::Value(1));
    EXPECT_EQ(item->valueForKey("name"), ns::Value("one"));
}

TEST_F(ObjectStoreTest, a_save_that_cannot_be_written_fails_until_rolled_back)
{
    auto context = open();
    ASSERT_TRUE(context);
    insert(*context, 1, "saved");
    ASSERT_TRUE(context->save());

    // The second connection's open read holds a shared lock, so the save cannot commit. The test
    // expects kPersistentStoreSaveError with "locked" in its text, and the changes still pending.
    OtherConnection other(storePath());
    other.keepReading();
    insert(*context, 2, "blocked");
    std::optional<ns::Error> error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), ns::kCocoaErrorDomain);
    EXPECT_EQ(error->code(), cd::kPersistentStoreSaveError);
    EXPECT_NE(error->localizedDescription().find("locked"), std::string::npos)
        << error->localizedDescription();
    EXPECT_TRUE(context->hasChanges());
    // The read lock is released before the rollback, so the fetch afterwards reads the file and
    // finds only the saved row.
    other.stopReading();
    context->rollback();
    EXPECT_EQ(names(fetch(*context)), "saved");

    // A change the store refuses at once (another connection writes) fails the next save,
    // even when the store is free again by then.
    other.execute("BEGIN EXCLUSIVE");
    // The insertion happens while the exclusive lock is held. The save after ROLLBACK still fails
    // with kSQLiteError, and the rollback detaches the refused object.
    auto refused = insert(*context, 3, "refused");
    other.execute("ROLLBACK");
    error.reset();
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cd::kSQLiteError);
    context->rollback();
    EXPECT_FALSE(refused->managedObjectContext());

    // A later insertion saves normally. Reopening shows only "saved,later", so neither failed
    // insertion reached the file.
    insert(*context, 4, "later");
    ASSERT_TRUE(context->save());
    context.reset();
    context = open();
    ASSERT_TRUE(context);
    EXPECT_EQ(names(fetch(*context)), "saved,later");
}

TEST_F(ObjectStoreTest, a_store_that_cannot_serve_the_model_is_refused)
{
    auto& files = ns::FileManager::defaultManager();
    std::optional<ns::Error> error;

    // A file of plain text is refused at opening with kFileReadCorruptFileError.
    ASSERT_TRUE(files.createFileAtPath(storePath(), ns::Data::fromString("not a database at all, "
                                                                         "but long enough to "
                                                                         "look like a header..")));
    EXPECT_FALSE(open(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cd::kFileReadCorruptFileError);

    // A store made for a model with another attribute.
    ASSERT_TRUE(files.removeItemAtPath(storePath()));
    // The file is written with the model that lacks "score". Opening it with the default model
    // then fails with kPersistentStoreIncompatibleVersionHashError.
    ASSERT_TRUE(open(nullptr, /*withScore=*/false));
    error.reset();
    EXPECT_FALSE(open(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cd::kPersistentStoreIncompatibleVersionHashError);

    // An empty file is an empty store.
    ASSERT_TRUE(files.removeItemAtPath(storePath()));
    // A zero-length file opens as a store with no objects.
    ASSERT_TRUE(files.createFileAtPath(storePath(), ns::Data()));
    auto context = open();
    ASSERT_TRUE(context);
    EXPECT_TRUE(fetch(*context).empty());

    // A coordinator on its own refuses a non-file URL, giving an error. It also refuses the
    // unknown store type "Binary" when no error place is passed. After both refusals it has no
    // store.
    cd::PersistentStoreCoordinator coordinator(itemModel());
    error.reset();
    EXPECT_FALSE(coordinator.addPersistentStoreWithType(
        cd::kSQLiteStoreType, *ns::URL::URLWithString("http://example.com/a.sqlite"), {}, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(coordinator.addPersistentStoreWithType(
        "Binary", ns::URL::fileURLWithPath(storePath() + "2"), {}, nullptr));
    EXPECT_FALSE(coordinator.store());
}

// A file damaged inside fails its reads and saves with SQLite's "corrupt" or "not a database";
// its owner can tell such errors apart, close the store and put a new file in its place.
TEST_F(ObjectStoreTest, damage_is_told_apart_and_a_removed_store_keeps_nothing)
{
    struct Case {
        const char* what;
        ns::Error error;
        bool damaged;
    };
    // Builds a Cocoa-domain error whose user info carries the SQLite result code under
    // kSQLiteErrorDomainKey. The outer code defaults to kSQLiteError.
    auto sqlite = [](int64_t code, int64_t errorCode = cd::kSQLiteError) {
        return ns::Error(ns::kCocoaErrorDomain, errorCode,
                         ns::Dictionary{{cd::kSQLiteErrorDomainKey, code}});
    };
    // Damage means a corrupt-file error at opening or SQLITE_CORRUPT, SQLITE_CORRUPT_INDEX or
    // SQLITE_NOTADB inside. A busy store, a model mismatch or a corrupt code in another domain do
    // not count.
    const Case cases[] = {
        {"not a database, at opening",
         ns::Error::withDescription(ns::kCocoaErrorDomain, cd::kFileReadCorruptFileError, "x"),
         true},
        {"corrupt, in a fetch", sqlite(SQLITE_CORRUPT), true},
        {"a corrupt index, in a save", sqlite(SQLITE_CORRUPT_INDEX, cd::kPersistentStoreSaveError),
         true},
        {"not a database, later", sqlite(SQLITE_NOTADB), true},
        {"locked", sqlite(SQLITE_BUSY, cd::kPersistentStoreSaveError), false},
        {"another model",
         ns::Error::withDescription(ns::kCocoaErrorDomain,
                                    cd::kPersistentStoreIncompatibleVersionHashError, "x"),
         false},
        {"another domain", ns::Error("Other", SQLITE_CORRUPT, {}), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cd::isDamagedStoreFileError(c.error), c.damaged) << c.what;

    auto context = open();
    ASSERT_TRUE(context);
    auto kept = insert(*context, 1, "saved");
    ASSERT_TRUE(context->save());
    // This insertion is still pending when the store is removed.
    insert(*context, 2, "pending");
    const auto& coordinator = context->persistentStoreCoordinator();
    // Removing the store clears its URL; a second removal fails because none is left.
    ASSERT_TRUE(coordinator->removePersistentStore());
    EXPECT_FALSE(coordinator->storeURL());
    EXPECT_FALSE(coordinator->removePersistentStore()) << "there is none left";
    // The file is closed: it can go, and a new one takes its place.
    ASSERT_TRUE(ns::FileManager::defaultManager().removeItemAtPath(storePath()));
    auto fresh = open();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fetch(*fresh).empty());

    // The old context keeps nothing and says so: its changes went with the store.
    EXPECT_TRUE(fetch(*context).empty());
    std::optional<ns::Error> error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), cd::kPersistentStoreSaveError);
    context->rollback();
    // Changing an object saved earlier fails to save as well. Only after a rollback, with nothing
    // pending, does save succeed.
    kept->setValueForKey(std::string("changed"), "name");
    EXPECT_FALSE(context->save());
    context->rollback();
    EXPECT_TRUE(context->save()) << "nothing is pending";
    // The new file stays empty, so nothing from the old context reached it.
    EXPECT_TRUE(fetch(*fresh).empty());
}

} // namespace

// What the PostgreSQL store promises beyond the contract of all stores: its schema, and what it is refused.
#include "standin/server/store/postgres/PostgresStore.h"

#include "comgui/testing/TemporaryFolder.h"
#include "tests/store/PostgresSite.h"
#include "tests/support/ChildProcess.h"
#include <cstdlib>
#include <future>
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <thread>

using comgui::test::TemporaryFolder;

using namespace standin;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

namespace
{
class SiteInASchema : public StoreSite
{
public:
    explicit SiteInASchema(StoreLimits const& limits) { m_options.limits = limits; }
    std::unique_ptr<Store> Open() override { return m_schema.Open(m_options); }

private:
    PostgresSchema m_schema;
    PostgresOptions m_options = AtOnce();
};

std::unique_ptr<StoreSite> MakeSite(StoreLimits const& limits)
{
    return std::make_unique<SiteInASchema>(limits);
}

using PostgresNewSite = PostgresSite;
using PostgresSchemas = PostgresSite;
using PostgresRefusal = PostgresSite;
using PostgresContent = PostgresSite;

// Of databases, as libpq's own files give them.
class PostgresNames : public PostgresSite
{
protected:
    PostgresNames()
    {
        setenv("PGSERVICEFILE", (m_folder / "services").c_str(), 1);
        setenv("PGPASSFILE", (m_folder / "passwords").c_str(), 1);
    }
    ~PostgresNames() override
    {
        unsetenv("PGSERVICEFILE");
        unsetenv("PGPASSFILE");
    }

    // A role of that name that needs a password, and the service of it.
    void MakeService(std::string const& role, std::string const& password) const
    {
        schema.cluster.Run("CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'");
        schema.cluster.Run("GRANT CREATE ON DATABASE postgres TO " + role);
        schema.cluster.LetIn(role, "scram-sha-256");
        m_folder.Write("services", "[press]\nhost=" + schema.cluster.Folder().string() +
                                       "\ndbname=postgres\nuser=" + role + '\n');
    }
    void WritePasswords(std::string const& lines) const
    {
        chmod(m_folder.Write("passwords", lines).c_str(), 0600);  // or libpq does not read it
    }

private:
    TemporaryFolder const m_folder;
};
}  // namespace

INSTANTIATE_TEST_SUITE_P(Postgres, StoreContract, testing::Values(STORE_ENGINE{"Schema", MakeSite, true}),
                         [](auto const& engine) { return std::string(engine.param.name); });

// --- a new site

TEST_F(PostgresNewSite, IsFilledWithWhatFirstGives)
{
    auto const store = schema.OpenAs(schema.cluster.Uri(),
                                     []
                                     {
                                         StoreContent content = OneTicket(Job, "Key", 5);
                                         content.tickets.push_back(Creation({17, 1}).Put("A", 3, 4));
                                         content.users.push_back({"admin", "$y$hash", 16, 1});
                                         return content;
                                     });
    EXPECT_THAT(AddressesIn(*store), ElementsAre(Job, TicketAddress{17, 1}));
    EXPECT_EQ(ValuesOf(*store, Job).at({"Key", 0}).value.integer, 5);
    EXPECT_EQ(store->FindUser("admin")->passwordHash, "$y$hash");
    EXPECT_EQ(store->Committed(), 2u);
    EXPECT_EQ(StateOf(*store, {17, 1})->incarnation, 2u);
    EXPECT_FALSE(store->ChangesSince(1, [](CommittedChange&&) {}));
    EXPECT_THAT(FeedOf(*store, 2), IsEmpty());
    EXPECT_EQ(Writer(*store).Put(Job, "Key", 0, 6).sequence, 3u);
}

TEST_F(PostgresNewSite, WhenFirstThrows_StaysNew)
{
    EXPECT_THROW(
        schema.OpenAs(schema.cluster.Uri(), []() -> StoreContent { throw std::runtime_error("no"); }),
        std::runtime_error);
    EXPECT_EQ(schema.Run("SELECT count(*) FROM pg_namespace WHERE nspname || '.' = 'S.'"), "0");
    bool isAsked = false;
    schema.OpenAs(schema.cluster.Uri(),
                  [&isAsked]
                  {
                      isAsked = true;
                      return StoreContent();
                  });
    EXPECT_TRUE(isAsked);
}

TEST_F(PostgresNewSite, WhenItsContentCannotBeStored_StaysNew)
{
    auto const twice = []
    {
        StoreContent content = OneTicket(Job, "Key", 5);
        content.tickets.push_back(Creation(Job));
        return content;
    };
    EXPECT_THROW(schema.OpenAs(schema.cluster.Uri(), twice), StoreError);
    EXPECT_THAT(AddressesIn(*schema.Open()), IsEmpty());
}

TEST_F(PostgresNewSite, OpenedByManyAtOnce_IsMadeOnce)
{
    std::atomic<int> asked{0};
    std::vector<std::thread> programs;
    for (int i = 0; i < 6; ++i)
        programs.emplace_back(
            [&]
            {
                auto const store = schema.OpenAs(schema.cluster.Uri(),
                                                 [&asked]
                                                 {
                                                     ++asked;
                                                     return OneTicket(Job, "Key", 5);
                                                 });
                EXPECT_THAT(AddressesIn(*store), ElementsAre(Job));
            });
    for (std::thread& program : programs)
        program.join();
    EXPECT_EQ(asked, 1);
}

// A role that may make no schema gets one made for it.
TEST_F(PostgresNewSite, InAnEmptySchema_IsMade)
{
    schema.cluster.Run("CREATE SCHEMA " + schema.Name());
    auto const store = schema.Open();
    EXPECT_EQ(Writer(*store).Make(Job).sequence, 1u);
}

// --- schemas that are no site of this version

TEST_F(PostgresSchemas, OfANewerVersion_IsRefusedAndLeftAsItIs)
{
    Writer(*schema.Open()).Make(Job);
    schema.Run("UPDATE S.site SET version = 77");
    std::string const reason = ReasonOf([this] { schema.Open(); });
    EXPECT_THAT(reason, HasSubstr("newer version of this program (schema 77, known up to 3)"));
    EXPECT_THAT(reason, Not(HasSubstr("\n")));
    EXPECT_EQ(schema.Run("SELECT version FROM S.site"), "77");
}

TEST_F(PostgresSchemas, OfAnotherProgram_IsRefusedAndLeftAsItIs)
{
    schema.cluster.Run("CREATE SCHEMA " + schema.Name());
    schema.Run("CREATE TABLE S.site (name text)");
    std::string const reason = ReasonOf([this] { schema.Open(); });
    EXPECT_THAT(reason, HasSubstr(schema.Name() + " belongs to another program"));
    EXPECT_EQ(schema.Run("SELECT count(*) FROM pg_class WHERE relnamespace::regnamespace || '.' = 'S.'"),
              "1");
}

TEST_F(PostgresSchemas, WithoutTheRowOfItsVersion_IsRefused)
{
    schema.Open();
    schema.Run("DELETE FROM S.site");
    EXPECT_THAT(ReasonOf([this] { schema.Open(); }), HasSubstr("belongs to another program"));
}

TEST_F(PostgresNames, OfAServiceFileWithAPasswordFile_AreThoseOfTheDatabase)
{
    MakeService("filed", "from a file");
    WritePasswords("*:*:*:filed:from a file\n");
    auto const store = schema.OpenAs("postgresql://?service=press", NoContent);
    EXPECT_EQ(store->Name(), "database postgres at " + schema.cluster.Folder().string() + ":5432 as filed");
    Terminate(*store);
    EXPECT_EQ(Writer(*store).Make(Job).sequence, 1u);
}

TEST_F(PostgresNames, OfFilesThatAreWrong_AreRefusedWithoutThePassword)
{
    MakeService("misfiled", "another one");
    WritePasswords("*:*:*:misfiled:s3cret\n");
    std::string const reason = ReasonOfOpeningAs("postgresql://?service=press");
    EXPECT_THAT(reason, HasSubstr("password authentication failed"));
    EXPECT_THAT(reason, Not(HasSubstr("s3cret")));
    EXPECT_NE(ReasonOfOpeningAs("postgresql://?service=missing"), "");
    WritePasswords("");
    EXPECT_THAT(ReasonOfOpeningAs("postgresql://?service=press"), HasSubstr("name a password"));
}

// --- what is refused

TEST_F(PostgresRefusal, IsOneLineThatNamesTheDatabaseAndNotThePassword)
{
    PostgresCluster& cluster = schema.cluster;
    cluster.Run("CREATE ROLE locked LOGIN PASSWORD 'the right one'");
    cluster.LetIn("locked", "scram-sha-256");
    std::string const withPassword = cluster.Uri("locked:s3cret");
    std::string const folder = cluster.Folder().string();
    struct FACT
    {
        std::string uri;
        std::string reason;
    };
    for (FACT const& fact : {FACT{withPassword, "database postgres at " + folder + ":5432 as locked: "},
                             FACT{withPassword, "password authentication failed"},
                             FACT{cluster.Uri("locked"), "name a password"},
                             FACT{cluster.Uri("postgres", "absent"), "\"absent\" does not exist"},
                             FACT{cluster.Uri("nobody"), "\"nobody\" does not exist"},
                             FACT{"host=/nowhere user=x password=s3cret", "/nowhere"},
                             FACT{"postgresql://x:s3cret@host:port/database", "\"port\""},
                             FACT{"postgres//x:s3cret@host", "cannot be read"}})
    {
        std::string const reason = ReasonOfOpeningAs(fact.uri);
        EXPECT_THAT(reason, HasSubstr(fact.reason));
        EXPECT_THAT(reason, Not(HasSubstr("s3cret")));
        EXPECT_THAT(reason, Not(HasSubstr("\n")));
        EXPECT_THAT(reason, HasSubstr("; "));
    }
}

TEST_F(PostgresRefusal, OfARoleWithoutRights_NamesThem)
{
    schema.cluster.Run("CREATE ROLE guest LOGIN");
    EXPECT_THAT(ReasonOfOpeningAs(schema.cluster.Uri("guest")), HasSubstr("permission denied"));
    schema.Open();
    EXPECT_THAT(ReasonOfOpeningAs(schema.cluster.Uri("guest")), HasSubstr("may not look into its schema"));
    schema.cluster.Run("GRANT USAGE ON SCHEMA " + schema.Name() + " TO guest");
    EXPECT_THAT(ReasonOfOpeningAs(schema.cluster.Uri("guest")),
                HasSubstr("grant this user what the schema's owner may do"));
}

TEST_F(PostgresRefusal, OfAServerThatIsReadOnly_NamesThePrimary)
{
    schema.Open();
    schema.cluster.Run("CREATE ROLE reader LOGIN SUPERUSER");
    schema.cluster.Run("ALTER ROLE reader SET default_transaction_read_only = on");
    EXPECT_THAT(ReasonOfOpeningAs(schema.cluster.Uri("reader")), HasSubstr("connect to the primary"));
}

TEST_F(PostgresRefusal, WithTooManyConnections_SaysSoAndLeavesNothingBehind)
{
    schema.Open();
    schema.cluster.Run("CREATE ROLE lonely LOGIN CONNECTION LIMIT 1");
    schema.cluster.Run("GRANT USAGE ON SCHEMA " + schema.Name() + " TO lonely");
    schema.cluster.Run("GRANT ALL ON ALL TABLES IN SCHEMA " + schema.Name() + " TO lonely");
    EXPECT_THAT(ReasonOfOpeningAs(schema.cluster.Uri("lonely")), HasSubstr("too many connections"));
    schema.cluster.Await("SELECT count(*) FROM pg_stat_activity WHERE usename = 'lonely'", "0");
}

TEST_F(PostgresRefusal, OfAStatement_LeavesTheConnectionAsItIs)
{
    auto const store = schema.Open();
    Writer writer(*store);
    writer.Make(Job);
    std::string const worker = schema.cluster.Run("SELECT pid FROM " + LocksOf(*store));
    schema.Run("ALTER TABLE S.parameter ADD CHECK (pos < 5)");
    EXPECT_THROW(writer.Try(WriteTo(Job, writer.State(Job)).Put("Key", 5, 1)), StoreError);
    EXPECT_EQ(writer.Put(Job, "Key", 4, 1).sequence, 2u);
    EXPECT_EQ(schema.cluster.Run("SELECT pid FROM " + LocksOf(*store)), worker);
}

TEST_F(PostgresRefusal, OfAHandleThatHasLeft_HoldsNoConnection)
{
    schema.cluster.Run("CREATE ROLE leaver LOGIN SUPERUSER");
    auto const store = schema.OpenAs(schema.cluster.Uri("leaver"), NoContent);
    store->Leave();
    schema.cluster.Await("SELECT count(*) FROM pg_stat_activity WHERE usename = 'leaver'", "0");
    EXPECT_THAT(ReasonOf([&] { store->Users(); }), HasSubstr("has been left; open it anew"));
}

// --- what comes back

TEST_F(PostgresContent, HostileTexts_ComeBackToTheByte)
{
    std::string large(1 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 2654435761u >> 13);
    std::vector<std::string> const texts{"'; DROP TABLE ticket; --",
                                         "\"quoted\" $1 \\x41 \\",
                                         std::string("zero\0bytes\0", 11),
                                         "\xFF\xC0\x80\xED\xA0\x80",
                                         "{1,2}",
                                         large,
                                         large + "x"};
    auto const store = schema.Open();
    Writer writer(*store);
    CHANGE all = Creation(Job);
    for (std::string const& text : texts)
        std::move(all).Put(text, 0, Bytes(PARAM_BINSTRING, text));
    writer.Do(all);
    writer.Put(Job, large, 0, Bytes(PARAM_STRING, "changed"));
    auto const other = schema.Open();
    StoreValues const values = ValuesOf(*other, Job);
    ASSERT_EQ(values.size(), texts.size());
    for (std::string const& text : texts)
        EXPECT_TRUE(values.at({text, 0}).bytes == (text == large ? "changed" : text));
    EXPECT_TRUE(FeedOf(*other, 0)[0].change.parameters.at(5).key == large);

    for (std::string const& text : texts)
    {
        store->PutUser({text, text, 1, 2});
        store->OpenSession(text);
        EXPECT_TRUE(store->AddPartFile(text));
        EXPECT_FALSE(other->AddPartFile(text));
        EXPECT_TRUE(other->FindUser(text)->passwordHash == text);
    }
    EXPECT_EQ(other->Users().size(), texts.size());
    EXPECT_TRUE(other->Sessions().back().user == texts.back());
    writer.Drop(Job, large, -1);
    EXPECT_EQ(ValuesOf(*other, Job).size(), texts.size() - 1);
}

TEST_F(PostgresContent, ValueThatDoesNotFitItsType_IsReported)
{
    auto const store = schema.Open();
    Writer(*store).Do(Creation(Job).Put("Key", 0, 1));
    std::string const type = std::to_string(PARAM_STRING);
    schema.Run("UPDATE S.parameter SET value_type = " + type);
    EXPECT_THAT(ReasonOf([&] { ValuesOf(*store, Job); }),
                HasSubstr("ticket 3/1 does not fit its type " + type));
}

TEST_F(PostgresContent, RecordThatNobodyCanRead_IsABrokenJournal)
{
    auto const store = schema.Open();
    Writer writer(*store);
    for (int i = 0; i < 3; ++i)
        writer.Do(CreationOfNext(3));
    auto const none = [](CommittedChange&&) { ADD_FAILURE(); };
    schema.Run("UPDATE S.journal SET record = '\\x07' WHERE sequence = 2");
    EXPECT_THROW(store->ChangesSince(0, none), BrokenJournal);
    schema.Run("DELETE FROM S.journal WHERE sequence = 2");
    EXPECT_THROW(store->ChangesSince(0, none), BrokenJournal);
    EXPECT_EQ(FeedOf(*store, 2).size(), 1u);
}

TEST_F(PostgresContent, FeedOfLargeRecords_ComesInPortionsOfSomeMegabytes)
{
    auto const store = schema.Open();
    Writer writer(*store);
    std::string const large(9'000'000, 'x');
    for (int i = 0; i < 4; ++i)
        writer.Do(CreationOfNext(3).Put("Key", 0, Bytes(PARAM_STRING, large)));
    int taken = 0;
    EXPECT_TRUE(store->ChangesSince(0, [&taken](CommittedChange&&) { ++taken; }));
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(FeedOf(*store, 0).size(), 4u);
}

// Each is planned on the other's ticket, so that they lock the same rows from both ends.
TEST_F(PostgresContent, PlansThatCross_WaitForEachOtherWithoutDeadlock)
{
    auto const store = schema.Open();
    auto const other = schema.Open();
    Writer writer(*store);
    writer.Make(Job);
    writer.Make(OtherJob);
    std::atomic<std::uint64_t> number{100};
    std::atomic<int> made{0};
    auto const write = [&](Store& handle, TicketAddress own, TicketAddress foreign)
    {
        for (int done = 0; done < 100;)
        {
            auto const ownState = *StateOf(handle, own);
            auto const kind =
                handle.Commit(WriteTo(own, ownState).On(foreign, *StateOf(handle, foreign)), ++number).kind;
            EXPECT_TRUE(kind == CommitOutcome::Committed || kind == CommitOutcome::Conflict);
            done += kind == CommitOutcome::Committed ? 1 : 0;
            made += kind == CommitOutcome::Committed ? 1 : 0;
        }
    };
    auto const crossing = std::async(std::launch::async, [&] { write(*other, OtherJob, Job); });
    write(*store, Job, OtherJob);
    crossing.wait();
    EXPECT_EQ(made, 200);
    EXPECT_EQ(store->Tickets([](TicketAddress, TicketState const&) {}), 202u);
}

TEST_F(PostgresContent, PlanOfSeveralTickets_LocksTheFirstOfThemFirst)
{
    auto const store = schema.Open();
    Writer writer(*store);
    writer.Make(Job);
    writer.Make(OtherJob);
    SqlSession const obstacle(schema.cluster.Uri());
    obstacle.Run("BEGIN");
    obstacle.Run("SELECT FROM " + schema.Name() + ".ticket WHERE type = 3 AND id = 2 FOR UPDATE");
    auto commit = std::async(
        std::launch::async, [&]
        { return writer.Try(WriteTo(OtherJob, writer.State(OtherJob)).On(Job, writer.State(Job))).kind; });
    schema.cluster.Await("SELECT count(*) FROM pg_locks WHERE NOT granted", "1");
    EXPECT_ANY_THROW(schema.Run("SELECT FROM S.ticket WHERE type = 3 AND id = 1 FOR UPDATE NOWAIT"));
    obstacle.Run("ROLLBACK");
    EXPECT_EQ(commit.get(), CommitOutcome::Committed);
}

// As a backup does. Every commit and every read of a ticket asks for the newest number.
TEST_F(PostgresContent, LookAtOneMoment_LeavesTheNewestChangeEasyToFind)
{
    schema.Open();
    SqlSession const backup(schema.cluster.Uri()), writer(schema.cluster.Uri());
    backup.Run("BEGIN ISOLATION LEVEL REPEATABLE READ");
    backup.Run("SELECT count(*) FROM " + schema.Name() + ".ticket");
    writer.Run("SET search_path = " + schema.Name());
    writer.Run(
        "SELECT count(commit_change(4, 3, -1, 0, 16777215, NULL, 0, n, '', '{}', '{}', '{}', '{}', 0, '{}', "
        "'{}', '{}', '{}', '{}', '{}', '{}', '{}')) FROM generate_series(1, 10000) n");
    std::string const plan =
        writer.Run("EXPLAIN (ANALYZE, BUFFERS, FORMAT JSON) SELECT sequence FROM newest");
    std::string const mark = "\"Shared Hit Blocks\": ";
    auto const at = plan.find(mark);
    ASSERT_NE(at, plan.npos) << plan;
    EXPECT_LT(std::stoi(plan.substr(at + mark.size())), 30) << plan;
    EXPECT_EQ(writer.Run("SELECT sequence FROM newest"), "10000");
}

TEST_F(PostgresContent, ChildOfFork_CannotUseTheHandleAndLeavesItToItsParent)
{
    auto const store = schema.Open();
    Writer writer(*store);
    writer.Make(Job);
    ChildProcess child(
        [&](ChildProcess::Report const& report)
        {
            report(ReasonOf([&] { ValuesOf(*store, Job); }).find("parent") != std::string::npos);
            const_cast<std::unique_ptr<PostgresStore>&>(store).reset();
            report(2);
        });
    EXPECT_EQ(child.Next(), 1);
    EXPECT_EQ(child.Next(), 2);
    EXPECT_EQ(child.Wait(), 0);
    EXPECT_EQ(writer.Put(Job, "Key", 0, 1).sequence, 2u);
    EXPECT_TRUE(store->Programs().at(0).isAlive);
}

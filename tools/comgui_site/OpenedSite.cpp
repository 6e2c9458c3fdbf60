#include "tools/comgui_site/OpenedSite.h"

#include "standin/server/site/OpenStore.h"
#include "tools/comgui_site/Trouble.h"
#include "tools/comgui_site/words.h"
#include <cstdio>
#include <utility>

namespace comgui_site
{
using standin::SiteName;

namespace
{
[[noreturn]] void FailAsMissing(SiteName const& name)
{
    if (name.IsDatabase())
        throw MissingSite(
            "no site is in the database; name the one that has it, or start a program that makes it");
    standin::CheckIsNoDatabases(name.folder);
    throw MissingSite(name.folder.string() +
                      ": no site is there; name the folder of one, or start a program that makes it");
}

SiteName MustBeThere(SiteName name)
{
    if (name.IsDatabase())
        return name;  // it turns out when it is opened
    std::filesystem::path const& folder = name.folder;
    std::error_code error;
    auto const status = std::filesystem::status(folder / "site.db", error);
    if (status.type() == std::filesystem::file_type::not_found)
        FailAsMissing(name);
    if (status.type() == std::filesystem::file_type::none ||
        status.type() == std::filesystem::file_type::unknown)
        throw Trouble((folder / "site.db").string() + ": cannot be opened: " + error.message() +
                      "; run this as the user whom the site belongs to");
    if (!is_regular_file(status))
        throw Trouble((folder / "site.db").string() + ": is no file; move it away, or name another site");
    return name;
}

// postgresql://USER:PASSWORD@HOST/DATABASE?password=PASSWORD
bool HasPassword(std::string_view uri)
{
    auto const begin = uri.find("://") + 3;
    auto const user = uri.substr(begin, uri.find_first_of("/?", begin) - begin);
    auto const end = user.rfind('@');
    bool const isBeforeHost = end != user.npos && user.substr(0, end).find(':') != user.npos;
    return isBeforeHost || uri.find("password=") != uri.npos;
}
}  // namespace

SiteName NameOfSite(std::string const& given)
{
    if (given.empty())
        return SiteName::OfThisUser();
    if (standin::NamesDatabase(given) && HasPassword(given))
        throw WrongUse("a password on the command line can be seen by others; put it into ~/.pgpass, or set "
                       "PGPASSWORD or COMGUI_SITE");
    return SiteName::Of(given);
}

std::filesystem::path TargetOf(std::filesystem::path const& file)
{
    std::error_code error;
    std::filesystem::path const there = std::filesystem::canonical(file, error);
    return error ? std::filesystem::absolute(file).lexically_normal() : there;
}

void CheckIsNotOfSite(std::filesystem::path const& file, std::filesystem::path const& site)
{
    std::filesystem::path const target = TargetOf(file);
    std::string const name = target.filename().string();
    std::error_code error;
    if (std::filesystem::equivalent(target.parent_path(), site, error) &&
        (name.starts_with("site.") || name == "seed.xml"))
        throw Trouble(file.string() + ": is a file of the site itself; choose another name");
}

OpenedSite::OpenedSite(SiteName name, Others others) : m_name(MustBeThere(std::move(name)))
{
    auto const first = [this]() -> standin::StoreContent { FailAsMissing(m_name); };
    standin::SqliteOptions options;
    options.keepOpening = others == Others::Wait;
    m_store = standin::OpenStore(m_name, first, std::move(options));
}

OpenedSite::~OpenedSite()
{
    if (!m_store)
        return;
    try
    {
        m_store->Leave();
    }
    catch (std::exception const& error)
    {
        std::fprintf(stderr, "comgui_site: %s\n", Cleaned(error.what()).c_str());
    }
}

void OpenedSite::Leave()
{
    auto const store = std::exchange(m_store, nullptr);
    store->Sync();
    store->Leave();
}

std::string OtherPrograms(standin::Store& store)
{
    std::string names;
    for (auto const& program : store.Programs())
        if (program.isAlive && program.id != store.Self())
            names += (names.empty() ? " by " : ", ") + program.name + " (process " +
                     std::to_string(program.process) + " on " + program.machine + ")";
    return names;
}

void CheckIsAlone(OpenedSite& site)
{
    if (std::string const others = OtherPrograms(site.Store()); !others.empty())
        throw Trouble(site.Store().Name() + ": in use" + others + "; end what has it open, then try again");
}
}  // namespace comgui_site

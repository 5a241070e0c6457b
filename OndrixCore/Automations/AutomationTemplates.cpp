/*
 * Builds the ready-made automations as in-process constants, pairing each prompt text and its
 * {{name}} placeholders with the inputs that fill them. An accessor's first call parses its fixed
 * ID, runs the shared builder and keeps the result in a function-local static; later calls return
 * a reference to that same object. A prompt and its input list have to change together, since the
 * tests compare their names in order. All the automations share one creation moment, and only the
 * morning brief has a schedule.
 */
#include "OndrixCore/Automations/AutomationTemplates.h"

namespace ondrix::AutomationTemplates {

namespace {

// The parse result is dereferenced without a check, so the text must be a well-formed UUID.
UUID fixedID(const char *text)
{
    return *UUID::parse(text);
}

// The moment the built-ins were first made in this process; the store replaces it (and sets
// the anchor) when it adds one to the file.
Date builtAt()
{
    // Set on the first call and then kept, so templates built minutes apart still carry the same
    // createdAt.
    static const Date moment = Date::now();
    return moment;
}

// The initialiser is positional and has to follow the field order of AutomationInput. The two
// bools are neighbours, so swapping them in a call would still compile; "true, true" for prospects
// means required and multiline.
AutomationInput input(std::string name, std::string label, std::string placeholder, bool required,
                      bool multiline, std::string defaultValue)
{
    return AutomationInput{std::move(name), std::move(label), std::move(placeholder),
                           required,        multiline,        std::move(defaultValue)};
}

// Fills in what the built-ins share and leaves the schedule, scheduled values, last run and anchor
// at their defaults, which the tests expect to be empty.
Automation builtIn(UUID id, std::string name, std::string summary, std::string icon,
                   std::string promptTemplate, std::vector<AutomationInput> inputs)
{
    Automation automation;
    automation.id = id;
    automation.name = std::move(name);
    automation.summary = std::move(summary);
    automation.icon = std::move(icon);
    automation.promptTemplate = std::move(promptTemplate);
    automation.inputs = std::move(inputs);
    // The prompts' "never send" is only wording for the model; this flag is kept on the automation
    // itself.
    automation.requiresApprovalForActions = true;
    automation.isEnabled = true;
    automation.isBuiltIn = true;
    automation.createdAt = builtAt();
    return automation;
}

// The two multi-line values sit between tags, which mark where pasted text ends and the
// instructions resume. Sender may render as an empty line, and step 1 covers that by turning to
// recall. In a raw string, quotes and line breaks are literal, but a closing parenthesis directly
// followed by a double quote would end it.
const char *const kColdEmailPrompt = R"(Write personalised cold emails for the prospects below.

<prospects>
{{prospects}}
</prospects>

<offer>
{{offer}}
</offer>

Sender: {{sender}}
Tone: {{tone}}
Call to action: {{cta}}

Process, for each prospect:
1. Research the prospect with web_search / web_fetch: their role, their company, and something recent and specific (launch, funding, hiring, post, talk, product change). If the Sender line is empty, use recall to find the sender's name, details and signature.
2. Write an email that opens with that observation, links it to the offer in one or two sentences and ends with the call to action. Under 120 words. Plain text, with no buzzwords, no stock openers and no exaggerated claims.
3. Give two subject line options (under 7 words, lowercase is fine, no clickbait).
4. Use only facts you found, and list the source URLs. If you find nothing specific, say so and write a shorter, honest version.
5. If the prospect's email address is given and Gmail is connected (check with apps_list_connections), save the email as a Gmail draft with apps_execute_tool (action GMAIL_CREATE_EMAIL_DRAFT). Never send emails. Never guess email addresses.

Finish with a Markdown report: one section per prospect with the subject options, the email body, the personalisation source links, and whether a draft was created.)";

// The default for exclude is "none", which asks for no sheet, so step 6 applies only when the
// user's own text does.
const char *const kLeadResearchPrompt =
    R"(Research sales leads that match this ideal customer profile.

<icp>
{{icp}}
</icp>

Number of leads: {{count}}
Region: {{region}}
Exclude: {{exclude}}

Process:
1. Search the web broadly (directories, news, funding announcements, job posts, company sites, LinkedIn public pages) for companies that match the profile. Prefer evidence from the last 12 months.
2. For each company, find the most relevant decision maker (name and title) from public sources.
3. Score fit from 1 to 5 against the profile, with a one-line rationale grounded in evidence.
4. Suggest a specific opener line based on something real about the company or the person.
5. Never invent people, titles, emails or numbers. Write "not found" for anything you cannot verify.
6. Only when Google Sheets is connected (check with apps_list_connections) and the Exclude/notes field asks for a sheet, write the table to a new Google Sheet.

Return a Markdown table with the columns:
Company | Website | What they do | Decision maker | Title | Fit (1-5) | Why | Suggested opener | Sources

Then add a short summary of the patterns you noticed and suggested next steps.)";

// Each app section depends on a connection: with neither Gmail nor Calendar connected, the brief
// still has its news part and one line per skipped section.
const char *const kMorningBriefPrompt = R"(Prepare my morning brief.

1. Email: if Gmail is connected (check with apps_list_connections), fetch my unread email from the last 24 hours with apps_execute_tool (action GMAIL_FETCH_EMAILS, with a query like "is:unread newer_than:1d"). List what needs my attention with the sender, a one-line gist and a suggested action. Group newsletters and notifications into a single count.
2. Calendar: if Google Calendar is connected, list today's events with their times and a one-line preparation note for each.
3. News: search the web for the most important developments of the last 24 hours on {{topics}}. 3–5 bullets with links.
4. For any app that is not connected, skip its section and add one line saying it can be connected in Settings.

Keep the whole brief skimmable in under a minute.)";

// The window value follows "the last", so it has to read as a length of time, such as "24 hours".
// Without Gmail this prompt stops instead of skipping a section, because its steps all work on the
// mailbox.
const char *const kInboxTriagePrompt = R"(Triage my inbox for the last {{window}}.

Using Gmail through the app tools (apps_list_connections, apps_execute_tool):
1. Fetch my recent email from that window.
2. Classify each message as needs reply, FYI or ignorable.
3. For each message that needs a reply, write a concise draft reply in my voice ({{style}}) and save it as a Gmail draft in the same thread. Never send anything.
4. Finish with a table of what needs my attention, what was drafted, and anything time-sensitive.

If Gmail isn't connected, call apps_connect with "gmail" and stop with a short explanation.)";

// The meeting value also picks the path: the default "my next meeting" is the phrase step 1
// quotes, so leaving the input unset leads to the calendar lookup.
const char *const kMeetingPrepPrompt = R"(Prepare me for {{meeting}}.

1. If that refers to my calendar (as in "my next meeting"), find the event in Google Calendar through the app tools (apps_list_connections, apps_execute_tool), with its attendees and description.
2. Research the external attendees and their company on the web with web_search and web_fetch: their role, background and recent news, what the company does, and their likely priorities.
3. If Gmail is connected, search my Gmail for recent threads with them.

Output:
- A one-paragraph context summary.
- A short profile of each person, with source links.
- 3–5 smart questions to ask.
- Risks or open items from previous emails.

Don't invent facts; mark anything unverified.)";

} // namespace

// The IDs are literals, not generated, so a template keeps its identity from one run to the next.
// Changing one makes it a different automation to code that compares IDs.
const UUID &coldEmailID()
{
    static const UUID id = fixedID("0D0E0000-0000-4000-8000-000000000001");
    return id;
}

const UUID &leadResearchID()
{
    static const UUID id = fixedID("0D0E0000-0000-4000-8000-000000000002");
    return id;
}

const UUID &morningBriefID()
{
    static const UUID id = fixedID("0D0E0000-0000-4000-8000-000000000003");
    return id;
}

const UUID &inboxTriageID()
{
    static const UUID id = fixedID("0D0E0000-0000-4000-8000-000000000004");
    return id;
}

const UUID &meetingPrepID()
{
    static const UUID id = fixedID("0D0E0000-0000-4000-8000-000000000005");
    return id;
}

// Prospects and offer are required and have no default, so rendering without them throws a
// TemplateError that lists their labels; rewording a label changes that message.
const Automation &coldEmail()
{
    static const Automation automation = builtIn(
        coldEmailID(), "Cold email writer",
        "Researches each prospect and writes short, personalised cold emails, saved as Gmail "
        "drafts.",
        "envelope.badge.fill", kColdEmailPrompt,
        {
            input("prospects", "Prospects",
                  "One per line: name, role, company, email or LinkedIn/website URL", true, true,
                  ""),
            input("offer", "What you're offering",
                  "e.g. We help B2B SaaS teams cut onboarding time in half with…", true, true, ""),
            input("sender", "Sender name & signature", "Leave blank to use what Ondrix remembers",
                  false, false, ""),
            input("tone", "Tone", "friendly, direct", false, false, "friendly and direct"),
            input("cta", "Call to action", "e.g. a 15-minute call next week", false, false,
                  "a short call next week"),
        });
    return automation;
}

// Only the profile is required; the other defaults are chosen to read well after their headings,
// as in "Region: anywhere".
const Automation &leadResearch()
{
    static const Automation automation = builtIn(
        leadResearchID(), "Lead researcher",
        "Finds companies and decision makers that match your ideal customer profile, with "
        "sources and fit scores.",
        "person.2.badge.gearshape.fill", kLeadResearchPrompt,
        {
            input("icp", "Ideal customer profile",
                  "e.g. Seed–Series A fintech startups with 10–50 employees hiring their first "
                  "sales rep",
                  true, true, ""),
            input("count", "How many leads", "10", false, false, "10"),
            input("region", "Region", "e.g. UK & Ireland", false, false, "anywhere"),
            input("exclude", "Exclude / notes", "Companies to skip, or 'put it in a Google Sheet'",
                  false, false, "none"),
        });
    return automation;
}

const Automation &morningBrief()
{
    // The lambda, called on the spot, lets the schedule and enabled flag be changed after
    // builtIn() returns but before the object becomes const.
    static const Automation automation = [] {
        Automation value = builtIn(
            morningBriefID(), "Morning brief",
            "Your important unread email, today's calendar, and news on topics you care about.",
            "sun.horizon.fill", kMorningBriefPrompt,
            {
                input("topics", "News topics", "e.g. AI, my industry, competitors", false, false,
                      "technology and AI"),
            });
        value.schedule = AutomationSchedule::daily(8, 0);
        // Overrides the true set by builtIn(), so this template starts with its schedule in place
        // but switched off.
        value.isEnabled = false;
        return value;
    }();
    return automation;
}

// Both defaults repeat the placeholder text, so the hint and the value used when none is given
// agree; change them together.
const Automation &inboxTriage()
{
    static const Automation automation =
        builtIn(inboxTriageID(), "Inbox triage",
                "Summarises recent email and drafts replies to the messages that need one.",
                "tray.full.fill", kInboxTriagePrompt,
                {
                    input("window", "Time window", "24 hours", false, false, "24 hours"),
                    input("style", "Reply style", "brief and warm", false, false, "brief and warm"),
                });
    return automation;
}

const Automation &meetingPrep()
{
    static const Automation automation = builtIn(
        meetingPrepID(), "Meeting prep",
        "Researches the people and company in your next meeting and gives you talking points.",
        "person.crop.rectangle.stack.fill", kMeetingPrepPrompt,
        {
            input("meeting", "Which meeting", "my next meeting / a company or person name", false,
                  false, "my next meeting"),
        });
    return automation;
}

std::vector<Automation> builtIns()
{
    // The braced list copies the static values, so a caller can change its array without touching
    // the shared templates.
    return {coldEmail(), leadResearch(), morningBrief(), inboxTriage(), meetingPrep()};
}

} // namespace ondrix::AutomationTemplates

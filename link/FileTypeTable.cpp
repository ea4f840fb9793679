/*
 * Maps a file name to a row of a fixed table: a name pattern, two texts of the form 02,nnn and a
 * number. The directory part is cut off, a job extension turns the name into a starred pattern,
 * and the table is then scanned from the top without regard to case. findFileType reports an
 * unlisted name with a null pointer; fileTypeOrDefault wraps it and hands out a fallback row
 * instead. The rows are constants of static lifetime, so calls need no order and results stay
 * valid while the program runs.
 */
#include "link/FileTypeTable.h"

#include <strings.h>

namespace tandrix {
namespace {

// Table order matters: the first match wins (SVM.PRM stands twice).
const FileTypeRow kRows[] = {
    {"*.JBI", "02,001", "02,051", 3},        {"*.JBR", "02,002", "02,052", 3},
    {"*.JBB", "02,003", "02,053", 3},        {"WEAV.DAT", "02,011", "02,061", 3},
    {"TOOL.DAT", "02,012", "02,412", 3},     {"UFRAME.DAT", "02,013", "02,413", 3},
    {"ABSWELD.DAT", "02,014", "02,414", 3},  {"SENSOR.DAT", "02,015", "02,415", 3},
    {"COMARC2.DAT", "02,016", "02,416", 3},  {"POSOUT.DAT", "02,017", "02,417", 3},
    {"CUT.DAT", "02,018", "02,418", 3},      {"RECIPRO.DAT", "02,019", "02,419", 3},
    {"PALACT.DAT", "02,020", "02,420", 3},   {"SYSTEM.DAT", "02,021", "02,421", 3},
    {"TOOL.CND", "02,022", "02,422", 3},     {"WEAV.CND", "02,023", "02,423", 3},
    {"UFRAME.CND", "02,024", "02,424", 3},   {"ARCSRT.CND", "02,025", "02,425", 3},
    {"ARCEND.CND", "02,026", "02,426", 3},   {"SENSCOR.CND", "02,027", "02,427", 3},
    {"COMSRT.CND", "02,028", "02,428", 3},   {"COMARC3.CND", "02,029", "02,429", 3},
    {"COMALL.CND", "02,030", "02,430", 3},   {"LASER.CND", "02,031", "02,431", 3},
    {"PIERCE.CND", "02,032", "02,432", 3},   {"UPIERCE.CND", "02,033", "02,433", 3},
    {"CUT.CND", "02,034", "02,434", 3},      {"MWDBASE.CND", "02,035", "02,435", 3},
    {"ACOR.CND", "02,036", "02,436", 3},     {"LNRFLOAT.CND", "02,037", "02,437", 3},
    {"FLOAT.CND", "02,038", "02,438", 3},    {"SVTRQ.DAT", "02,039", "02,439", 3},
    {"SPRESS.CND", "02,040", "02,440", 3},   {"SGPRS.CND", "02,041", "02,441", 3},
    {"SPRESSCL.CND", "02,042", "02,442", 3}, {"SGPRSCL.CND", "02,043", "02,443", 3},
    {"STROKE.DAT", "02,044", "02,444", 3},   {"SPOTIO.DAT", "02,045", "02,445", 3},
    {"SGIO.DAT", "02,046", "02,446", 3},     {"AIRGUN.DAT", "02,047", "02,447", 3},
    {"SPOTWELD.DAT", "02,048", "02,448", 3}, {"VISION.CND", "02,224", "02,324", 2},
    {"VISCALIB.CND", "02,049", "02,449", 2}, {"WELDPLS.CND", "02,050", "02,450", 3},
    {"WELDSEL.DAT", "02,051", "02,451", 3},  {"SPR.CND", "02,052", "02,452", 3},
    {"UDC.CND", "02,053", "02,453", 3},      {"ARCSUP.DAT", "02,054", "02,454", 3},
    {"PC1PC2.DAT", "02,055", "02,455", 3},   {"VAR.DAT", "02,056", "02,456", 3},
    {"SEALGUN.DAT", "02,057", "02,457", 3},  {"IOAXIS.DAT", "02,058", "02,458", 3},
    {"ARCMON.DAT", "02,059", "02,459", 3},   {"SGUNSUP.DAT", "02,060", "02,460", 3},
    {"TOOLINTF.DAT", "02,061", "02,461", 3}, {"SYSTEM.SYS", "02,062", "02,462", 2},
    {"ALMHIST.DAT", "02,063", "02,463", 2},  {"FORMCUT.CND", "02,064", "02,464", 3},
    {"UWORD.DAT", "02,065", "02,465", 3},    {"SHOCKLVL.CND", "02,066", "02,466", 3},
    {"INTJOB.DAT", "02,067", "02,467", 3},   {"CVCALIB.DAT", "02,068", "02,468", 3},
    {"KEYALLOC.DAT", "02,069", "02,469", 3}, {"MACRO.DAT", "02,070", "02,470", 3},
    {"DEVNET.DAT", "02,071", "02,471", 3},   {"WELDER.DAT", "02,072", "02,472", 3},
    {"WELDUDEF.DAT", "02,073", "02,473", 3}, {"RJNAME.DAT", "02,074", "02,474", 2},
    {"SVMON.DAT", "02,075", "02,475", 3},    {"VARNAME.DAT", "02,076", "02,476", 3},
    {"RBCALIB.DAT", "02,077", "02,477", 3},  {"HOME2.DAT", "02,078", "02,478", 3},
    {"ABSO.DAT", "02,079", "02,479", 3},     {"ARCGUIDE.DAT", "02,080", "02,480", 2},
    {"OPEORG.DAT", "02,081", "02,481", 3},   {"CV.DAT", "02,082", "02,482", 3},
    {"CVSUB.DAT", "02,083", "02,483", 3},    {"PGUN.DAT", "02,084", "02,484", 2},
    {"PS.DAT", "02,085", "02,485", 2},       {"SGUN.DAT", "02,086", "02,486", 3},
    {"SGSPEC.DAT", "02,087", "02,487", 3},   {"SWELDER.DAT", "02,088", "02,488", 3},
    {"SGWELDIF.DAT", "02,089", "02,489", 3}, {"ANT.DAT", "02,090", "02,490", 3},
    {"COMSENS1.DAT", "02,091", "02,491", 2}, {"COMSENS2.DAT", "02,092", "02,492", 2},
    {"IOMSGHST.DAT", "02,093", "02,493", 2}, {"ALL.PRM", "02,094", "02,494", 2},
    {"RC.PRM", "02,095", "02,495", 2},       {"SD.PRM", "02,096", "02,496", 2},
    {"RO.PRM", "02,097", "02,497", 2},       {"SC.PRM", "02,098", "02,498", 2},
    {"CIO.PRM", "02,099", "02,499", 2},      {"FD.PRM", "02,100", "02,500", 2},
    {"AP.PRM", "02,101", "02,501", 2},       {"RS.PRM", "02,102", "02,502", 2},
    {"CM.PRM", "02,103", "02,503", 2},       {"SP.PRM", "02,104", "02,504", 2},
    {"SE.PRM", "02,105", "02,505", 2},       {"VC.PRM", "02,106", "02,506", 2},
    {"SV.PRM", "02,107", "02,507", 2},       {"SVM.PRM", "02,108", "02,508", 2},
    {"SVM.PRM", "02,109", "02,509", 2},      {"OBS.PRM", "02,110", "02,510", 2},
    {"AMC.PRM", "02,111", "02,511", 2},      {"SVP.PRM", "02,112", "02,512", 2},
    {"MF.PRM", "02,113", "02,513", 2},       {"RSM.PRM", "02,114", "02,514", 2},
    {"PCD.PRM", "02,115", "02,515", 2},      {"SVS.PRM", "02,116", "02,516", 2},
    {"SVC.PRM", "02,117", "02,517", 2},      {"RE.PRM", "02,118", "02,518", 2},
    {"FMS.PRM", "02,119", "02,519", 2},      {"CIOPRG.LST", "02,120", "02,520", 3},
    {"IONAME.DAT", "02,121", "02,521", 3},   {"PSEUDOIN.DAT", "02,122", "02,522", 3},
    {"LTRACK.DAT", "02,123", "02,523", 3},   {"LCALIB.DAT", "02,124", "02,524", 3},
    {"GAPRATIO.DAT", "02,125", "02,525", 3}, {"PAINTSPE.DAT", "02,126", "02,526", 3},
    {"PAINTCND.DAT", "02,127", "02,527", 3}, {"PLUGVOL.DAT", "02,128", "02,528", 3},
    {"PAINTSYS.DAT", "02,129", "02,529", 3}, {"PAINTDEV.DAT", "02,130", "02,530", 3},
    {"CCVPAINT.DAT", "02,131", "02,531", 3}, {"EVBGUN.DAT", "02,132", "02,532", 3},
    {"EVBTRBIN.DAT", "02,133", "02,533", 3}, {"EVBPAINT.DAT", "02,134", "02,534", 3},
    {"CTRLOUT.DAT", "02,135", "02,535", 3},  {"CLEARNCE.DAT", "02,136", "02,536", 3},
    {"SGCLARNC.DAT", "02,137", "02,537", 3}, {"GAUGE.CND", "02,138", "02,538", 3},
    {"LSCALE.CND", "02,139", "02,539", 3},   {"FLOAT.CNE", "02,140", "02,540", 3},
    {"CVSUP.DAT", "02,141", "02,541", 3},    {"WVSYNC.CND", "02,142", "02,542", 3},
    {"GAUGEMON.DAT", "02,143", "02,543", 2}, {"NDWTIMER.CND", "02,144", "02,544", 3},
    {"FCPRO.DAT", "02,145", "02,545", 3},    {"IFPANEL.DAT", "02,146", "02,546", 3},
    {"SWDIAGN.DAT", "02,147", "02,547", 3},  {"PLAYTIME.DAT", "02,148", "02,548", 3},
    {"ENCRTRY1.DAT", "02,149", "02,549", 3}, {"ENCRTRY2.DAT", "02,150", "02,550", 3},
    {"ENCRTRY3.DAT", "02,151", "02,551", 3}, {"ENCRTRY4.DAT", "02,152", "02,552", 3},
    {"ENCRTRY5.DAT", "02,153", "02,553", 3}, {"ENCRTRY6.DAT", "02,154", "02,554", 3},
    {"ENCRTRY7.DAT", "02,155", "02,555", 3}, {"ENCRTRY8.DAT", "02,156", "02,556", 3},
    {"ENCRTRY9.DAT", "02,157", "02,557", 3}, {"SVPLMON.DAT", "02,158", "02,558", 3},
    {"JOBMEM.DAT", "02,159", "02,559", 3},   {"JOBSTACK.DAT", "02,160", "02,560", 3},
    {"WTCOMM.DAT", "02,161", "02,561", 3},   {"TRQDAT.DAT", "02,162", "02,562", 3},
    {"LIFEDIAG.DAT", "02,163", "02,563", 3}, {"IOMNAME.DAT", "02,164", "02,564", 3},
    {"EXIONAME.DAT", "02,165", "02,565", 3}, {"CIOPRG_U.LST", "02,166", "02,566", 3},
    {"CIOPRG_S.LST", "02,167", "02,567", 3}, {"SSTDNET.DAT", "02,168", "02,568", 3},
    {"USRINFO.DAT", "02,169", "02,569", 3},  {"USRIOVAR.DAT", "02,170", "02,570", 3},
    {"NETCONF.DAT", "02,171", "02,571", 3},  {"PALETTIZ.CND", "02,172", "02,572", 3},
    {"MEDAR.DAT", "02,173", "02,573", 3},    {"ADVDNET.DAT", "02,174", "02,574", 3},
    {"IPNETCFG.DAT", "02,175", "02,575", 3}, {"EIOALLOC.DAT", "02,176", "02,576", 3},
    {"TDWATCH.CND", "02,177", "02,577", 3},  {"ENCODER.DAT", "02,178", "02,578", 3},
    {"CUBENAME.DAT", "02,179", "02,579", 3}, {"WELDLEN.CND", "02,180", "02,580", 3},
    {"SPOTMON.CSV", "02,181", "02,581", 2},  {"CUBEINTF.CND", "02,182", "02,582", 3},
    {"RNGROBO.CND", "02,183", "02,583", 3},  {"RNGAXIS.CND", "02,184", "02,584", 3},
    {"RNGPART.CND", "02,185", "02,585", 3},  {"PMTRQDB.DAT", "02,186", "02,586", 3},
    {"RLDCOND.CND", "02,187", "02,587", 3},  {"PMCOND.CND", "02,188", "02,588", 3},
    {"RNGROBO2.CND", "02,189", "02,589", 3}, {"D-NET.DAT", "02,190", "02,590", 3},
    {"SSTDNET2.DAT", "02,191", "02,591", 3}, {"APEIP.DAT", "02,192", "02,592", 3},
    {"ETHERIP.DAT", "02,193", "02,593", 3},  {"LOGDATA.DAT", "02,194", "02,594", 2},
    {"WELDTYPE.CND", "02,195", "02,595", 3}, {"DIG_WELD.DAT", "02,196", "02,596", 3},
    {"STOOLDEF.DAT", "02,197", "02,597", 3}, {"ENCHEAT.DAT", "02,198", "02,598", 3},
    {"USERMENU.DAT", "02,199", "02,599", 3}, {"IOTRACE.DAT", "02,200", "02,600", 3},
    {"PMHARD.DAT", "02,201", "02,601", 3},   {"TOYOPALC.DAT", "02,627", "02,727", 0},
    {"SGUNAUTO.DAT", "02,202", "02,602", 3}, {"BRKCHECK.DAT", "02,203", "02,603", 3},
    {"MANBRAKE.CND", "02,204", "02,604", 3}, {"AMNGRAPH.DAT", "02,205", "02,605", 3},
    {"AMNGRPHD.DAT", "02,206", "02,606", 3}, {"SGDTL.DAT", "02,207", "02,607", 3},
    {"SGSPTMNG.DAT", "02,208", "02,608", 3}, {"SGWEARBP.DAT", "02,209", "02,609", 3},
    {"SGMNLPRS.CND", "02,210", "02,610", 3}, {"SGTIPDRS.CND", "02,211", "02,611", 3},
    {"AXRNGLMT.DAT", "02,212", "02,612", 3}, {"AXSPDMON.DAT", "02,213", "02,613", 3},
    {"SPDLMT.DAT", "02,214", "02,614", 3},   {"RBRNGLMT.DAT", "02,215", "02,615", 3},
    {"APPRBUZR.DAT", "02,216", "02,616", 3}, {"TLANGMON.DAT", "02,217", "02,617", 3},
    {"TLCHGMON.DAT", "02,218", "02,618", 3}, {"SEALRECV.CND", "02,219", "02,619", 3},
    {"YSFLOGIC.DAT", "02,220", "02,620", 3}, {"YSFSET.DAT", "02,221", "02,621", 3},
    {"YSFTMR.DAT", "02,222", "02,622", 3},   {"*.CSV", "02,223", "02,623", 3},
    {"CP1616.DAT", "02,225", "02,625", 3},   {"PMLOG.DAT", "02,226", "02,626", 3},
    {"ALL.PRE", "02,227", "02,627", 2},      {"RC.PRE", "02,228", "02,628", 2},
    {"SD.PRE", "02,229", "02,629", 2},       {"RO.PRE", "02,230", "02,630", 2},
    {"SC.PRE", "02,231", "02,631", 2},       {"SV.PRE", "02,232", "02,632", 2},
    {"SVM.PRE", "02,233", "02,633", 2},      {"AMC.PRE", "02,234", "02,634", 2},
    {"SVP.PRE", "02,235", "02,635", 2},      {"MF.PRE", "02,236", "02,636", 2},
};
// Stops the build when a row is added or dropped without changing this count, which catches a line
// lost while editing. It cannot notice a swapped or mistyped row. The lookup takes its size from
// the array itself and does not use this number.
static_assert(sizeof kRows / sizeof kRows[0] == 230);

// Kept outside kRows so that the scan cannot return it and findFileType can still tell unlisted
// names from listed ones. FD.PRM also has 02,100 as its first text, so that text alone does not
// show that the fallback was taken; the empty pattern does.
const FileTypeRow kDefaultRow = {"", "02,100", "02,150", 3};

} // namespace

const FileTypeRow *findFileType(const std::string &name)
{
    // Backslash, slash and colon all end a directory part, whatever system the code runs on. The
    // last of them decides, so mixed forms work too: C:\JOBS/A.JBI leaves A.JBI.
    const size_t cut = name.find_last_of("\\/:");
    // For a name that ends in a separator, cut + 1 equals the length, which substr allows. The
    // base is then empty and matches no row.
    const std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    // The last point counts, so PART.V2.JBI has the extension JBI. Without a point the extension
    // stays empty and equals no job type.
    const size_t point = base.rfind('.');
    const std::string extension = point == std::string::npos ? "" : base.substr(point + 1);
    std::string pattern = base;
    // The scan below compares the star as an ordinary character and expands no wildcard, so a job
    // name must first be rewritten to exactly *.JBI, *.JBR or *.JBB. The three types differ, so at
    // most one round changes the pattern. A new job type needs an entry here as well as a row.
    for (const char *jobType : {"JBI", "JBR", "JBB"}) {
        if (strcasecmp(extension.c_str(), jobType) == 0)
            pattern = std::string("*.") + jobType;
    }
    // The loop variable must stay a reference: its address is returned, and the address of a copy
    // would dangle.
    for (const FileTypeRow &row : kRows) {
        // Returning at once is what gives the upper row precedence: SVM.PRM yields 02,108, and the
        // row with 02,109 is not reached.
        if (strcasecmp(row.pattern, pattern.c_str()) == 0)
            return &row;
    }
    // Null is an ordinary result, so a direct caller has to test for it before reading the row.
    return nullptr;
}

// Gives a row whatever the name is: README.TXT is not listed and gets 02,100, 02,150 and 3, while
// cut.cnd gets its own 02,034, 02,434 and 3. A caller that must refuse unlisted names needs
// findFileType.
const FileTypeRow &fileTypeOrDefault(const std::string &name)
{
    const FileTypeRow *row = findFileType(name);
    // Both branches are constants of the same type, so the reference binds to the stored row
    // itself and not to a temporary.
    return row ? *row : kDefaultRow;
}

} // namespace tandrix

// Bouncy Castle as a reader of the programs' output, for the tests: enveloped-data and
// authenticated-enveloped-data with RSA key transport (PKCS #1 v1.5 or OAEP), and
// either with elliptic-curve key agreement.
//   java -cp CLASSES:BC_JARS BcDecrypt KEY.pem CERT.pem FILE...
// Writes FILE.bc-plain for each FILE it opens and prints one line per FILE, in order:
// "BcDecrypt: ok", or "BcDecrypt: failed: " and the reason. One Java process for many files,
// since its start is slow.

import java.io.FileInputStream;
import java.io.FileReader;
import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.security.PrivateKey;
import java.security.Security;
import java.security.cert.CertificateFactory;
import java.security.cert.X509Certificate;
import org.bouncycastle.asn1.cms.CMSObjectIdentifiers;
import org.bouncycastle.asn1.cms.ContentInfo;
import org.bouncycastle.asn1.pkcs.PrivateKeyInfo;
import org.bouncycastle.cms.CMSAuthEnvelopedData;
import org.bouncycastle.cms.CMSEnvelopedData;
import org.bouncycastle.cms.Recipient;
import org.bouncycastle.cms.RecipientInformation;
import org.bouncycastle.cms.RecipientInformationStore;
import org.bouncycastle.cms.RecipientId;
import org.bouncycastle.cms.jcajce.JceKeyAgreeEnvelopedRecipient;
import org.bouncycastle.cms.jcajce.JceKeyAgreeRecipientId;
import org.bouncycastle.cms.jcajce.JceKeyTransAuthEnvelopedRecipient;
import org.bouncycastle.cms.jcajce.JceKeyTransEnvelopedRecipient;
import org.bouncycastle.cms.jcajce.JceKeyTransRecipientId;
import org.bouncycastle.jce.provider.BouncyCastleProvider;
import org.bouncycastle.openssl.PEMParser;
import org.bouncycastle.openssl.jcajce.JcaPEMKeyConverter;

public class BcDecrypt {
    public static void main(String[] args) throws Exception {
        Security.addProvider(new BouncyCastleProvider());
        PrivateKey key;
        try (PEMParser pem = new PEMParser(new FileReader(args[0]))) {
            key = new JcaPEMKeyConverter().setProvider("BC").getPrivateKey(
                    (PrivateKeyInfo) pem.readObject());
        }
        X509Certificate certificate;
        try (InputStream in = new FileInputStream(args[1])) {
            certificate = (X509Certificate) CertificateFactory.getInstance("X.509")
                    .generateCertificate(in);
        }
        for (int i = 2; i < args.length; ++i) {
            try {
                Files.write(Paths.get(args[i] + ".bc-plain"),
                            decrypt(Files.readAllBytes(Paths.get(args[i])), key, certificate));
                System.out.println("BcDecrypt: ok");
            } catch (Exception e) {
                System.out.println("BcDecrypt: failed: " + e.toString().replace('\n', ' '));
            }
        }
    }

    static byte[] decrypt(byte[] message, PrivateKey key, X509Certificate certificate)
            throws Exception {
        ContentInfo info = ContentInfo.getInstance(message);
        boolean agreement = key.getAlgorithm().startsWith("EC");
        RecipientId id = agreement ? new JceKeyAgreeRecipientId(certificate)
                                   : new JceKeyTransRecipientId(certificate);
        RecipientInformationStore recipients;
        Recipient recipient;
        if (info.getContentType().equals(CMSObjectIdentifiers.authEnvelopedData)) {
            recipients = new CMSAuthEnvelopedData(info).getRecipientInfos();
            // 1.72 has no key-agreement recipient for authenticated data; the enveloped
            // one reads it, and its GCM cipher still checks the tag at the end of the stream.
            recipient = agreement ? new JceKeyAgreeEnvelopedRecipient(key).setProvider("BC")
                                  : new JceKeyTransAuthEnvelopedRecipient(key).setProvider("BC");
        } else {
            recipients = new CMSEnvelopedData(info).getRecipientInfos();
            recipient = agreement ? new JceKeyAgreeEnvelopedRecipient(key).setProvider("BC")
                                  : new JceKeyTransEnvelopedRecipient(key).setProvider("BC");
        }
        RecipientInformation mine = recipients.get(id);
        if (mine == null) {
            throw new Exception("no RecipientInfo names the certificate");
        }
        return mine.getContent(recipient);
    }
}

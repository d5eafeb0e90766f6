import type { Connection } from '../db/layer'

export interface XrayTemplate {
  name: string
  reportTitle: string
  content: string
}

interface TemplateText {
  name: string
  reportTitle: string
  technique: string
  side?: string
  findings: Array<[heading: string, text: string]>
}

// One element per line: the title, the technique paragraph, the findings table.
function templateContent({ reportTitle, technique, side, findings }: TemplateText): string {
  const sideField = side === undefined ? '' : `<strong>Side:</strong><input type="text" value="${side}">&nbsp; `
  const rows = findings.map(([heading, text], index) => {
    const headingCell = index === 0 ? `<td style="width:24%;"><strong>${heading}</strong></td>` : `<td><strong>${heading}</strong></td>`
    const textArea = `<textarea>${text}</textarea>`
    return `<tr>${headingCell}<td>${heading === 'IMPRESSION' ? `<strong>${textArea}</strong>` : textArea}</td></tr>`
  })
  return [
    `<h2 style="text-align:center;">${reportTitle}</h2>`,
    `<p>${sideField}<strong>Technique:</strong> <textarea class="technique-textarea" rows="2">${technique}</textarea></p>`,
    `<table style="width:100%; border-collapse:collapse;"><tbody>${rows.join('')}</tbody></table>`,
  ].join('\n')
}

const NO_ACUTE_OSSEOUS = 'No acute osseous abnormality is identified on this radiograph.'

const TEMPLATE_TEXTS: TemplateText[] = [
  {
    name: 'X-Ray Chest PA View',
    reportTitle: 'X-RAY CHEST PA VIEW',
    technique: 'PA radiograph of the chest.',
    findings: [
      ['Lungs / Pleura', 'Both lung fields are clear. No focal air-space opacity or pleural effusion is seen.'],
      ['Cardiomediastinal silhouette', 'Cardiomediastinal silhouette is within normal limits.'],
      ['Hila / Mediastinum', 'No obvious hilar or mediastinal widening.'],
      ['Bones / Soft tissues', NO_ACUTE_OSSEOUS],
      ['IMPRESSION', 'No acute cardiopulmonary abnormality.'],
    ],
  },
  {
    name: 'X-Ray KUB AP View',
    reportTitle: 'X-RAY KUB AP VIEW',
    technique: 'AP radiograph of the abdomen and pelvis (KUB).',
    findings: [
      ['Bowel gas pattern', 'Non-obstructive bowel gas pattern.'],
      ['Urinary tract', 'No obvious radiopaque calculus is seen over the renal shadows, ureteric course or urinary bladder region.'],
      ['Soft tissues', 'Psoas outlines are maintained.'],
      ['Bones', NO_ACUTE_OSSEOUS],
      ['IMPRESSION', 'No obvious radiopaque urinary tract calculus. Non-obstructive bowel gas pattern.'],
    ],
  },
  {
    name: 'X-Ray Cervical Spine AP/Lateral',
    reportTitle: 'X-RAY CERVICAL SPINE AP AND LATERAL VIEWS',
    technique: 'AP and lateral radiographs of the cervical spine.',
    findings: [
      ['Alignment', 'Cervical alignment is maintained.'],
      ['Vertebral bodies', 'Vertebral body heights are maintained. No acute fracture is seen.'],
      ['Disc spaces', 'Intervertebral disc spaces are maintained.'],
      ['Prevertebral soft tissues', 'Prevertebral soft tissues are not widened.'],
      ['IMPRESSION', 'No acute osseous abnormality of the cervical spine on these radiographs.'],
    ],
  },
  {
    name: 'X-Ray Lumbar Spine AP/Lateral',
    reportTitle: 'X-RAY LUMBAR SPINE AP AND LATERAL VIEWS',
    technique: 'AP and lateral radiographs of the lumbar spine.',
    findings: [
      ['Alignment', 'Lumbar alignment is maintained.'],
      ['Vertebral bodies', 'Vertebral body heights are maintained. No acute fracture is seen.'],
      ['Disc spaces', 'Intervertebral disc spaces are maintained.'],
      ['Posterior elements / SI joints', 'Posterior elements are unremarkable. Visualized sacroiliac joints are maintained.'],
      ['IMPRESSION', 'No acute osseous abnormality of the lumbar spine on these radiographs.'],
    ],
  },
  {
    name: 'X-Ray Knee AP/Lateral',
    reportTitle: 'X-RAY KNEE AP AND LATERAL VIEWS',
    technique: 'AP and lateral radiographs of the knee.',
    side: 'Right / Left',
    findings: [
      ['Alignment', 'Alignment is maintained.'],
      ['Bones', 'No acute fracture or focal osseous lesion is identified.'],
      ['Joint spaces', 'Joint spaces are maintained.'],
      ['Soft tissues / Effusion', 'No significant joint effusion or focal soft-tissue abnormality is seen.'],
      ['IMPRESSION', 'No acute osseous abnormality of the knee.'],
    ],
  },
]

export const commonXrayTemplates: XrayTemplate[] = TEMPLATE_TEXTS.map((text) => ({
  name: text.name,
  reportTitle: text.reportTitle,
  content: templateContent(text),
}))

async function firstId(connection: Connection, query: string, params: unknown[], column: string): Promise<number> {
  const rows = await connection.select(query, params)
  return Number(rows[0]?.[column] ?? 0) || 0
}

// Finds each template and its rate by name before creating them, so a second run adds nothing.
export async function seedCommonXrayTemplates(connection: Connection) {
  let insertedTemplates = 0
  for (const template of commonXrayTemplates) {
    let templateId = await firstId(
      connection,
      "SELECT template_id FROM template WHERE LOWER(TRIM(name)) = LOWER(?) AND LOWER(TRIM(template_type)) = 'xray' LIMIT 1",
      [template.name],
      'template_id',
    )
    if (templateId === 0) {
      const inserted = await connection.execute(
        'INSERT INTO template (name, report_title, template_type, sex, min_age, max_age, report_content) ' +
          "VALUES (?, ?, 'xray', 'Both', NULL, NULL, ?)",
        [template.name, template.reportTitle, template.content],
      )
      templateId = inserted.lastInsertId
      insertedTemplates += 1
    }
    let rateId = await firstId(
      connection,
      "SELECT rateid FROM rate WHERE LOWER(TRIM(rate_test_name)) = LOWER(?) AND LOWER(TRIM(lab_type)) = 'xray' LIMIT 1",
      [template.name],
      'rateid',
    )
    if (rateId === 0) {
      const inserted = await connection.execute(
        'INSERT INTO rate (rate_test_name, rate, for_gender, share_amount, test_booking_allowed, lab_type) ' +
          "VALUES (?, 0, 'Both', 0, 'yes', 'xray')",
        [template.name],
      )
      rateId = inserted.lastInsertId
    }
    const linked = await connection.select('SELECT 1 FROM rate_template WHERE rateid = ? AND template_id = ? LIMIT 1', [
      rateId,
      templateId,
    ])
    if (linked.length === 0) {
      await connection.execute('INSERT INTO rate_template (rateid, template_id) VALUES (?, ?)', [rateId, templateId])
    }
  }
  return { insertedTemplates, totalTemplates: commonXrayTemplates.length }
}
